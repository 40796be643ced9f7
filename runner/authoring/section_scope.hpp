#pragma once

#include <cstdint>
#include <string_view>

namespace testrun::detail {

class SectionTracker;
struct SectionNode;

// One SECTION: entered when this pass is to run it. On a thread without a body's tracker
// (a helper thread) the section simply runs.
class SectionScope {
 public:
  SectionScope(std::string_view name, std::uint32_t line);
  // Inline: most sections a pass meets it passes by.
  ~SectionScope() {
    if (node_ != nullptr)
      leave();
  }
  SectionScope(const SectionScope&) = delete;
  SectionScope& operator=(const SectionScope&) = delete;
  bool entered() const { return entered_; }

 private:
  void leave();
  SectionTracker* tracker_ = nullptr;
  SectionNode* node_ = nullptr;
  int exceptions_ = 0;  // in flight when entered
  bool entered_ = true;
};

}  // namespace testrun::detail

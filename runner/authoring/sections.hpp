#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace testrun::detail {

struct SectionNode;

// The sections of one macro-registered body, learnt as its passes meet them. Each pass
// runs the body from the top and enters, at each level, the first section not yet done;
// a section is done once a pass has left it with every section met inside it done. The
// body runs again while the passes make progress and a section is left to do.
class SectionTracker {
 public:
  SectionTracker();
  ~SectionTracker();
  SectionTracker(const SectionTracker&) = delete;
  SectionTracker& operator=(const SectionTracker&) = delete;

  void begin_pass();
  // After a pass: whether another one is needed and can make progress.
  bool another_pass();
  // The CHECK_DIES statements the body has reached so far, over all passes.
  std::size_t next_statement_ordinal() { return ++statements_; }

  // Enters the section `name` at `line` inside the current one, or returns null when this
  // pass must pass it by.
  SectionNode* enter(std::string_view name, std::uint32_t line);
  void leave(SectionNode* node);
  // "\"outer\" / \"inner\"" for the sections the calling pass is in; empty outside all.
  std::string path() const;

 private:
  std::unique_ptr<SectionNode> root_;
  SectionNode* current_;
  bool progressed_ = false;
  std::size_t statements_ = 0;
};

// Makes `tracker` the one of the body running on the calling thread, for the scope's life;
// restores the enclosing body's.
class SectionTrackerScope {
 public:
  explicit SectionTrackerScope(SectionTracker& tracker);
  ~SectionTrackerScope();
  SectionTrackerScope(const SectionTrackerScope&) = delete;
  SectionTrackerScope& operator=(const SectionTrackerScope&) = delete;

 private:
  SectionTracker* previous_;
};

// The tracker of the macro-registered body running on the calling thread; null on a
// thread that runs none.
SectionTracker* current_section_tracker();

// The section path of the calling thread's body, as SectionTracker::path.
std::string section_path();

// One SECTION: entered when this pass is to run it. On a thread without a body's tracker
// (a helper thread) the section simply runs.
class SectionScope {
 public:
  SectionScope(std::string_view name, std::uint32_t line);
  ~SectionScope();
  SectionScope(const SectionScope&) = delete;
  SectionScope& operator=(const SectionScope&) = delete;
  bool entered() const { return entered_; }

 private:
  SectionTracker* tracker_ = nullptr;
  SectionNode* node_ = nullptr;
  bool entered_ = true;
};

}  // namespace testrun::detail

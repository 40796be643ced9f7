#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runner/authoring/section_scope.hpp"

namespace testrun::detail {

// The sections of one macro-registered body, learnt as its passes meet them. Each pass
// runs the body from the top and enters, at each level, the first section not yet done;
// a section is done once a pass has left it with every section met inside it done. The
// body runs again while the passes make progress and a section is left to do. A pass that
// an exception (an abort) ended may have missed sections after the one it left: only
// that innermost section counts as done, and one more pass looks for the rest.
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
  // `unwinding`: the section is left by an exception (an abort), which may have skipped
  // sections after the one it came from.
  void leave(SectionNode* node, bool unwinding);
  // "\"outer\" / \"inner\"" for the sections the calling pass is in; empty outside all.
  std::string path() const;

 private:
  std::unique_ptr<SectionNode> root_;
  SectionNode* current_;
  bool progressed_ = false;
  bool unwound_ = false;  // an exception left a section in this pass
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

}  // namespace testrun::detail

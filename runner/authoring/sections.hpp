#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runner/authoring/section_scope.hpp"

namespace testrun::detail {

// The most passes one body may make. A body whose sections keep appearing under new names
// (a counter or a random number in the name) would otherwise run for ever; a loop of ten
// thousand sections stays well inside it.
inline constexpr std::size_t MAX_BODY_PASSES = 100000;

// The sections of one macro-registered body, learnt as its passes meet them. Each pass
// runs the body from the top and enters, at each level, the first section not yet done;
// a section is done once a pass has left it with every section met inside it done. The
// body runs again while the passes make progress and a section is left to do. A pass that
// an exception (an abort) ended may have missed sections after the one it left: only
// that innermost section counts as done, and one more pass looks for the rest.
//
// A pass costs in proportion to the sections it meets: each level expects its sections
// in the order the passes before met them (a cursor), and looks one up by name only when
// the order changes; past the section it entered at a level a pass only notes that it met
// more. A body whose sections come in another order from pass to pass may make one pass
// more than it has leaves.
class SectionTracker {
 public:
  explicit SectionTracker(std::size_t max_passes = MAX_BODY_PASSES);
  ~SectionTracker();
  SectionTracker(const SectionTracker&) = delete;
  SectionTracker& operator=(const SectionTracker&) = delete;

  void begin_pass();
  // After a pass: whether another one is needed and can make progress. False once the
  // body has made `max_passes` passes; `unsettled()` then tells whether one was needed.
  bool another_pass();
  // The failure of a body the bound stopped while its sections still asked for another
  // pass; empty when the passes ended by themselves.
  std::string unsettled() const;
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
  // A section not where the cursor expected it: found by name, or learnt.
  SectionNode* look_up(SectionNode& parent, std::string_view name, std::uint32_t line);
  // A section among its siblings; `name` views the node's own copy.
  struct Key {
    const SectionNode* parent;
    std::uint32_t line;
    std::string_view name;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  std::unique_ptr<SectionNode> root_;
  std::unordered_map<Key, SectionNode*, KeyHash> known_;
  SectionNode* current_;
  SectionNode* last_entered_ = nullptr;  // innermost of the latest pass, for the bound's text
  std::size_t max_passes_;
  std::size_t passes_ = 0;
  bool progressed_ = false;
  bool unwound_ = false;  // an exception left a section in this pass
  bool unsettled_ = false;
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

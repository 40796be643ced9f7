#pragma once

#include <cstddef>

namespace testrun::detail {

// Counts the failed non-fatal checks of the macro-registered body running on the calling
// thread, from construction to destruction; restores the count of an enclosing body (a
// test body run by another body's thread).
class FailedCheckScope {
 public:
  explicit FailedCheckScope(std::size_t& count);
  ~FailedCheckScope();
  FailedCheckScope(const FailedCheckScope&) = delete;
  FailedCheckScope& operator=(const FailedCheckScope&) = delete;

 private:
  std::size_t* previous_;
};

// Counts a failed non-fatal check for the body running on the calling thread; false when
// the thread runs no macro-registered body.
bool note_failed_check();

}  // namespace testrun::detail

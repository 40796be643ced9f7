#pragma once

#include <string>
#include <string_view>

namespace testrun::detail {

// How the child process of a CHECK_DIES ended, as its notes and its status tell it.
struct DiesChildEnd {
  enum class Kind { Died, Returned, ExitedZero, NotReached, EndedByRun, Unavailable };
  Kind kind = Kind::Unavailable;
  // Died, NotReached: how the child ended ("it was ended by SIGABRT"); Returned: what the
  // statement did instead ("but it returned"); Unavailable: why none ran.
  std::string detail;
  // What the statement wrote to its standard error, or its end (DIES_STDERR_KEPT).
  std::string standard_error;
};

// The child's notes: the first, written just before the statement, and how each note of
// what the statement did instead begins ("but it returned").
inline constexpr std::string_view DIES_REACHED = "reached\n";
inline constexpr std::string_view DIES_INSTEAD = "but it ";

// What the parent of a CHECK_DIES child saw: the notes the child sent through its pipe,
// what the statement wrote to standard error, and how the process ended.
struct DiesChildFacts {
  std::string_view notes;
  std::string_view standard_error;
  std::string how;  // "it was ended by SIGABRT", "it ended with status 3"
  bool exited_zero = false;
  bool aborted = false;       // ended by SIGABRT
  bool ended_by_run = false;  // the frame itself killed it, its run being at an end
};

// The glibc runtime's last words when a thread's unwinding (pthread_exit, a cancellation)
// was caught and not rethrown; it then aborts the process.
inline constexpr std::string_view UNWIND_NOT_RETHROWN = "FATAL: exception not rethrown\n";

// How the child ended. A death is a process that ended by a signal or a status other
// than 0 after its "reached" note and before any note of what the statement did instead,
// not ended by the frame, and not the abort that follows a thread's unwinding caught
// inside the statement.
DiesChildEnd judge_dies_child(const DiesChildFacts& facts);

}  // namespace testrun::detail

#pragma once

#include <optional>
#include <string>

namespace testrun {

// How a test process ended, read from the status its supervisor waited for: on POSIX a
// wait status, on Windows the process's exit code.

// Whether the process ended on its own with an exit status (not by a signal or an
// exception).
bool exited_on_its_own(int status);
// The status it exited with; meaningful only when exited_on_its_own.
int exit_code_of(int status);
// The signal that ended it (POSIX), or none.
std::optional<int> ending_signal(int status);
// How a process ended, for a sentence about it: "exited with status 3", "ended by signal
// 11 (SIGSEGV)", "ended with exception 0xC0000005 (access violation)".
std::string ended_how(int status);
// The end as the report tells it: "the test process " and ended_how.
inline std::string process_end_text(int status) {
  return "the test process " + ended_how(status);
}

}  // namespace testrun

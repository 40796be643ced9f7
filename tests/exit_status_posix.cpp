/*
 * Turns a waitpid status word into an ExitStatus and renders it as text.
 */
#include "tests/exit_status.hpp"

#include <sys/wait.h>

#include <cstring>

namespace testrun {

ExitStatus ExitStatus::from_wait_status(int wait_status) {
  if (WIFSIGNALED(wait_status))
    return killed(WTERMSIG(wait_status), WCOREDUMP(wait_status));
  return exited(WEXITSTATUS(wait_status));
}

std::string ExitStatus::render() const {
  if (!signalled_)
    return "ExitStatus(ExitStatus(" + std::to_string(value_) + "))";
  std::string text = "ExitStatus(signal " + std::to_string(value_);
  // The name comes without "SIG", and is null for an unknown signal, which then shows its number
  // alone. Signal 9 gives "ExitStatus(signal 9: SIGKILL)".
  if (const char* name = ::sigabbrev_np(value_)) {
    text += ": SIG";
    text += name;
  }
  if (core_dumped_)
    text += " (core dumped)";
  text += ")";
  return text;
}

}  // namespace testrun

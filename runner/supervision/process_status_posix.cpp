/*
 * Reads a waitpid status through the system's wait macros, telling a normal exit from a death by
 * signal.
 */
#include "runner/supervision/process_status.hpp"

#include <sys/wait.h>

#include "runner/supervision/signal_name.hpp"

namespace testrun {

bool exited_on_its_own(int status) {
  return WIFEXITED(status);
}

int exit_code_of(int status) {
  // Only the low eight bits of the exit value survive, so a process calling exit(256) reads as 0
  // here.
  return WEXITSTATUS(status);
}

std::optional<int> ending_signal(int status) {
  if (WIFSIGNALED(status))
    return WTERMSIG(status);
  return std::nullopt;
}

std::string ended_how(int status) {
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    return "ended by signal " + std::to_string(signal_number) + " (" + signal_name(signal_number) +
           ")";
  }
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace testrun

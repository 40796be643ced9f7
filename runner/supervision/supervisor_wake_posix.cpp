/*
 * Resumes a stopped parent process by signal.
 */
#include "runner/supervision/supervisor_wake.hpp"

#include <signal.h>
#include <unistd.h>

namespace testrun {

void continue_supervisor(pid_t supervisor) {
  // With 0, kill would signal the caller's whole group.
  if (supervisor > 0 && ::getppid() == supervisor)
    (void)::kill(supervisor, SIGCONT);
}

}  // namespace testrun

#pragma once

#include <sys/types.h>

namespace testrun {

// Continues `supervisor` (SIGCONT) while it is still the calling test process's parent
// (its id may be another's once it died). A test may have stopped it (SIGSTOP, or a ptrace
// attach whose tracer has ended), and the test process would then wait on it for good.
// Continuing a supervisor that runs changes nothing, and a signal it does not catch does
// not even wake it. Nothing on Windows, where no test stops a process that way.
void continue_supervisor(pid_t supervisor);

}  // namespace testrun

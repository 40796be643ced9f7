#pragma once

#include <sys/types.h>

namespace testrun {

// Makes the test process end as soon as its supervising process `supervisor` (its parent)
// dies, however it dies (SIGKILL from a CI time-out or the out-of-memory killer included):
// the sibling groups still registered are killed and the temporary directories still
// registered removed, then the process ends, so that nothing of the run outlives it and
// a reader of standard output (`| tee`) sees its end. Called in the test process right
// after the split, while it has one thread.
void end_with_supervisor(pid_t supervisor);

// Starts, once, the thread that releases those registrations when the supervisor dies;
// until then the process, holding none, ends at once. Called before the first one is
// made (ProcessEndObserver::resources_coming).
void watch_for_supervisor_death();

}  // namespace testrun

#pragma once

#include <sys/types.h>

namespace testrun {

// The keeper of the process groups this process starts: a small process outside the run's
// own group that shares the list of the groups live, and kills those still listed once
// every process of the run has closed its end of the line to it. So a run killed outright
// (SIGKILL to its whole group, which no handler sees) takes what its siblings started in
// their groups with it, and the keeper ends there too. Only groups listed as live are
// killed: a group is taken off the list before its leader is reaped, so a later group
// that reuses its id is safe. On Windows, where a sibling's job goes with the suite's last
// handle to it, these do nothing.
//
// Called only by the owning process with the registry of process ends locked
// (process_end.cpp), which orders every call.

// Starts the keeper unless it runs already (or could not be started): one process at a
// time for the life of this process, started before the first group that it is to keep,
// and started again at once when it is killed (a thread of this process waits for that).
// With a `supervisor` (the test process's parent), the keeper also continues it (SIGCONT)
// once this process has gone: a test may have stopped its supervisor, which would then
// never see the run end.
void start_group_keeper(pid_t supervisor = 0);

// Tells the keeper that `group` now lives, or that it was ended or waited for (before its
// leader is reaped, so that its id cannot yet name another group).
void keeper_group_started(pid_t group);
void keeper_group_ended(pid_t group);

}  // namespace testrun

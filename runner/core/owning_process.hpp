#pragma once

namespace testrun {

// The process that owns the frame's process-wide duties: the exit guard, the release of
// registered sibling groups and temporary directories, the link to a supervising process
// and the signal handlers. A test may fork; the child is a copy that owns none of them,
// so in it they all step aside and the system's default behaviour happens (a child's
// exit(7) ends that child with 7 and touches nothing else). The process that starts the
// program owns them until another claims them.

// Makes the calling process the owner: called by the test process right after the split
// from its supervisor.
void claim_process_ownership();

// Whether the calling process is the owner. Async-signal-safe, takes no lock and, until
// the process forks, makes no system call: a forked child must ask before touching
// anything that a thread of its parent may have held at the time of the fork.
bool in_owning_process();

}  // namespace testrun

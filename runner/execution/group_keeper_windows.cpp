#include "runner/execution/group_keeper.hpp"

namespace testrun {

// A sibling's job is killed when the suite's last handle to it closes, however the suite
// ends: nothing is left to keep.
void start_group_keeper(pid_t) {}
void keeper_group_started(pid_t) {}
void keeper_group_ended(pid_t) {}

}  // namespace testrun

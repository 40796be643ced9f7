#include "runner/execution/crash_namer.hpp"

namespace testrun {

// Windows runs name no crash: the process ends by its exception before any handler of
// the frame's could write.
void start_crash_namer() {}

void name_crash_frames(void* const*, std::size_t, std::uintptr_t, bool) {}

}  // namespace testrun

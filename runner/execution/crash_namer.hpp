#pragma once

#include <cstddef>
#include <cstdint>

namespace testrun {

// Naming a crash's frames takes memory and locks that a signal handler must not take,
// so a run without a supervisor to name them keeps a thread of its own for it, started
// before the tests (only when backtraces are asked for) and waiting until a crash comes.
void start_crash_namer();

// From a fatal signal's handler: writes the frames to standard error as a crash note's
// backtrace. The namer thread names them; when there is none, or it does not answer in
// time (the crashing thread may hold a lock it needs), each frame is shown by its place.
void name_crash_frames(void* const* frames, std::size_t count, std::uintptr_t interrupted,
                       bool full);

}  // namespace testrun

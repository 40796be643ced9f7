#include "runner/execution/crash_note.hpp"

namespace testrun {

// Windows runs are unsupervised and have no signal handlers of the frame's: a crash ends
// the process by its exception, and no note is written.
void set_crash_frames(CrashFrames*) {}

void note_crash(int, const void*, bool) {}

void keep_crash_notes_off_standard_error() {}

void prepare_crash_notes() {}

}  // namespace testrun

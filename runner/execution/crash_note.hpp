#pragma once

#include "runner/execution/crash_frames.hpp"

namespace testrun {

// Where a supervised test process's crash notes go: the board its supervisor reads. A run
// without one (unsupervised) writes them to standard error.
void set_crash_frames(CrashFrames* place);

// From the handler of a fatal signal the calling thread brought on itself, in the process
// that owns the run (async-signal-safe, on the alternate stack). When the thread runs a
// test's body or works for a test that still runs, it names that body to the supervisor
// (body_marks.hpp) and, with backtraces on, leaves its frames for it; unsupervised it
// writes the note itself, unless the thread overflowed its stack, whose line is all
// there is. The first such thread is the one that notes; one that comes while it writes
// waits for it, a while at most.
void note_crash(int signal_number, const void* context, bool overflowed);

// In a death check's child the note stays off standard error, which is the statement's:
// its check matches what the statement wrote there.
void keep_crash_notes_off_standard_error();

// Makes ready what the note needs before any signal comes: the unwinder is loaded on its
// first use, which a signal handler cannot do.
void prepare_crash_notes();

}  // namespace testrun

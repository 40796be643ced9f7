#pragma once

namespace testrun {

// Fatal signals that a thread brings on itself (abort, a floating-point or illegal
// instruction trap, a fault, a signal it raised) name the body that thread runs before
// they end the process as before (note_crash). A signal sent to the process from
// outside lands on any thread, and names nobody.
void install_death_signal_notes();

// From a fatal signal's handler, on the thread the signal landed on, with the handler's
// siginfo_t and context (POSIX): when the thread brought the signal on itself, names the
// body it runs or works for and writes the crash note (crash_note.hpp; `overflowed`: the
// thread ran off its stack, and said so), then puts the default action back and raises
// the signal again. It stays
// pending until the handler returns and then ends the process with its usual status;
// returning alone would do for a real fault (the access repeats), but a signal a test sent
// with raise or kill would be lost and the test would pass.
void end_by_fatal_signal(int signal_number, const void* info, const void* context,
                         bool overflowed = false);

}  // namespace testrun

#pragma once

namespace testrun {

// Fatal signals that a thread brings on itself (abort, a floating-point or illegal
// instruction trap, a fault, a signal it raised) name the body that thread runs before
// they end the process as before (note_dying_thread). A signal sent to the process from
// outside lands on any thread, and names nobody.
void install_death_signal_notes();

}  // namespace testrun

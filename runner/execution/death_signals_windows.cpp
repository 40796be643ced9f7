#include "runner/execution/death_signals.hpp"

namespace testrun {

// Runs on Windows are unsupervised: nobody reads the note.
void install_death_signal_notes() {}

}  // namespace testrun

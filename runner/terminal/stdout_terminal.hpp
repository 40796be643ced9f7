#pragma once

#include <memory>

#include "runner/core/settings_snapshot.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun {

// A colour terminal on standard output: one driven by the description the settings name,
// else on Windows the console's attributes; null when there is neither. The description
// file is read again on every call.
std::unique_ptr<ColourTerminal> open_stdout_terminal(const SettingsSnapshot& settings);

// The same for the settings of the process (process_settings()).
std::unique_ptr<ColourTerminal> open_stdout_terminal();

// Whether standard output is a terminal, which settles automatic colour.
bool stdout_is_terminal();

}  // namespace testrun

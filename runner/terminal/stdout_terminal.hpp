#pragma once

#include <memory>

#include "runner/core/settings_snapshot.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun {

inline constexpr int STDOUT_DESCRIPTOR = 1;

// A colour terminal on standard output: one driven by the description the settings name,
// else on Windows the console's attributes; null when there is neither. The description
// file is read again on every call.
std::unique_ptr<ColourTerminal> open_stdout_terminal(const SettingsSnapshot& settings);

// The same for the settings of the process (process_settings()).
std::unique_ptr<ColourTerminal> open_stdout_terminal();

// The platform's own colour terminal of standard output, for when no description is
// named: the console's attributes on Windows, none on POSIX.
std::unique_ptr<ColourTerminal> open_console_terminal();

// Whether standard output is a terminal, which settles automatic colour.
bool stdout_is_terminal();

}  // namespace testrun

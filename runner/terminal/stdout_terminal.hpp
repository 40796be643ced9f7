#pragma once

#include <memory>

#include "runner/terminal/colour_terminal.hpp"

namespace testrun {

// A colour terminal on standard output: one driven by the description the environment
// names, else on Windows the console's attributes; null when there is neither. The
// environment and the description file are read again on every call.
std::unique_ptr<ColourTerminal> open_stdout_terminal();

// Whether standard output is a terminal, which settles automatic colour.
bool stdout_is_terminal();

}  // namespace testrun

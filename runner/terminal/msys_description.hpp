#pragma once

#include "runner/terminal/terminal_description.hpp"

namespace testrun {

// The built-in description used for MSYS terminals that have no description file.
TerminalDescription msys_description();

}  // namespace testrun

#pragma once

#include <string>
#include <string_view>

#include "runner/core/conventions.hpp"

namespace testrun {

// The help screen for the visible option table of the conventions.
std::string help_text(std::string_view program_name, Conventions conventions = Conventions::Frame);

// Writes the help screen to standard output. Throws IoError when it cannot be written.
void print_help(std::string_view program_name, Conventions conventions = Conventions::Frame);

}  // namespace testrun

#pragma once

#include <string>
#include <string_view>

namespace testrun {

// The help screen for the visible option table.
std::string help_text(std::string_view program_name);

// Writes the help screen to standard output. Throws IoError when it cannot be written.
void print_help(std::string_view program_name);

}  // namespace testrun

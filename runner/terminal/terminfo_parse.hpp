#pragma once

#include <string_view>

#include "runner/terminal/terminal_description.hpp"
#include "runner/terminal/terminfo_result.hpp"

namespace testrun {

// The failure text of a description file that ends before its tables do.
inline constexpr std::string_view TERMINFO_UNEXPECTED_EOF = "unexpected end of file";

// Parses a description in the compiled terminfo format (16-bit or 32-bit numbers). Never
// reads outside `bytes`: every size and offset in the file is checked first.
TerminfoResult<TerminalDescription> parse_description(std::string_view bytes);

}  // namespace testrun

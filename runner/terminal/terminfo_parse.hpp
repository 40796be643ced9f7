#pragma once

#include <string>
#include <string_view>

#include "runner/core/expected.hpp"
#include "runner/terminal/terminal_description.hpp"

namespace testrun {

// The failure text of a description file that ends before its tables do.
inline constexpr std::string_view TERMINFO_UNEXPECTED_EOF = "unexpected end of file";

// Parses a description in the compiled terminfo format (16-bit or 32-bit numbers). Never
// reads outside `bytes`: every size and offset in the file is checked first.
Expected<TerminalDescription, std::string> parse_description(std::string_view bytes);

}  // namespace testrun

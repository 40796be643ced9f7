#pragma once

#include <string>
#include <string_view>

namespace testrun {

// Writes a text between double quotes with backslash escapes, as failure messages show
// texts: \\ \" \t \r \n \0, other non-printable characters as \u{hex}. Invalid UTF-8
// is shown as U+FFFD.
std::string debug_quote(std::string_view text);

}  // namespace testrun

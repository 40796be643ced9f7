#pragma once

#include <string>
#include <string_view>

namespace testrun {

// Removes the padding delays "$<n>" (n digits with an optional decimal part, then
// optional "*" and "/") from expanded capability bytes. They ask the writer to wait, not
// to print; a terminal would show them as text. Anything else, including a "$<" that is
// not a well-formed delay, is kept.
std::string strip_delays(std::string_view bytes);

}  // namespace testrun

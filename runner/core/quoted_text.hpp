#pragma once

#include <string>
#include <string_view>

namespace testrun {

// The text in double quotes, with backslashes, double quotes and control characters
// escaped by a backslash (\n, \r, \t, \0, else \xHH), so that names and paths in failure
// messages show exactly what they hold.
std::string quoted_text(std::string_view text);

}  // namespace testrun

#pragma once

#include <string>
#include <string_view>

namespace testrun {

// The build system hands each integration check the path of a built program as
// TESTRUN_BIN_<name>.
inline constexpr std::string_view SIBLING_PATH_PREFIX = "TESTRUN_BIN_";

// The candidate path of the sibling program `name`: the setting's value, whatever it
// holds; else `name` beside the suite's own executable (one level up when that lies in a
// "deps" directory) if something exists there. Aborts when neither gives a candidate.
// Whether the candidate is a regular file is the caller's concern.
std::string locate_sibling(std::string_view name);

}  // namespace testrun

#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace testrun {

// The full path of the suite's own executable, or none when the system cannot tell.
std::optional<std::filesystem::path> own_executable();

// What the platform appends to a program's name to make its file name: ".exe" on
// Windows, nothing elsewhere.
std::string_view executable_suffix();

}  // namespace testrun

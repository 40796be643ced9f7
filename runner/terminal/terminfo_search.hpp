#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// The directories to search, in order, whether they exist or not: TERMINFO, then the
// elements of TERMINFO_DIRS (an empty one standing for "/usr/share/terminfo") or else
// ~/.terminfo and the fixed system directories.
std::vector<std::filesystem::path> description_search_directories(const SettingsSnapshot& settings);

// The compiled description file for the terminal `name`, searched in TERMINFO, then
// TERMINFO_DIRS or else the usual directories. None when there is no such file, and for
// names that are empty, "." or "..", or hold a path separator, so a crafted terminal name
// cannot point outside the description directories.
std::optional<std::filesystem::path> find_description_file(std::string_view name,
                                                           const SettingsSnapshot& settings);

}  // namespace testrun

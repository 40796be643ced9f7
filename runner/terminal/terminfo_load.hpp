#pragma once

#include <string>

#include "runner/core/expected.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/terminal/terminal_description.hpp"

namespace testrun {

// Files larger than this are not descriptions; the cap also keeps a special file such as
// a device from being read without end.
inline constexpr std::size_t MAX_DESCRIPTION_FILE_BYTES = 1024 * 1024;

// The description of the terminal named by TERM, read from its compiled file; the built-in
// MSYS description when that fails and MSYSCON is "mintty.exe". The error text is never
// shown: it only tells the caller to try something else.
Expected<TerminalDescription, std::string> load_description_from_settings(
    const SettingsSnapshot& settings);

}  // namespace testrun

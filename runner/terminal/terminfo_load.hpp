#pragma once

#include "runner/core/environment.hpp"
#include "runner/terminal/terminal_description.hpp"
#include "runner/terminal/terminfo_result.hpp"

namespace testrun {

// Files larger than this are not descriptions; the cap also keeps a special file such as
// a device from being read without end.
inline constexpr std::size_t MAX_DESCRIPTION_FILE_BYTES = 1024 * 1024;

// The description of the terminal named by TERM, read from its compiled file; the built-in
// MSYS description when that fails and MSYSCON is "mintty.exe". The failure text is never
// shown: it only tells the caller to try something else.
TerminfoResult<TerminalDescription> load_description_from_environment(
    const Environment& environment);

}  // namespace testrun

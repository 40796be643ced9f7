#pragma once

#include <string_view>

#include "runner/terminal/console_api.hpp"

namespace testrun {

// Whether a pipe name is the pseudo-terminal of an MSYS or Cygwin terminal: its part
// after the last backslash starts with "msys-" or "cygwin-" and contains "-pty".
bool is_msys_pty_pipe_name(std::string_view name);

// The Windows terminal test of standard output: a console, or such a pseudo-terminal pipe.
bool console_stdout_is_terminal(ConsoleApi& console);

}  // namespace testrun

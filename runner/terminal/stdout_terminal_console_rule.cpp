/*
 * Decides whether standard output on Windows is a terminal, asking for the pipe name only when the
 * console-mode query fails.
 */
#include "runner/terminal/stdout_terminal_console_rule.hpp"

namespace testrun {

bool is_msys_pty_pipe_name(std::string_view name) {
  const std::size_t backslash = name.rfind('\\');
  if (backslash != std::string_view::npos)
    name.remove_prefix(backslash + 1);
  // "msys-1-pty0" passes, "msys-1-pipe" does not.
  return (name.starts_with("msys-") || name.starts_with("cygwin-")) &&
         name.find("-pty") != std::string_view::npos;
}

bool console_stdout_is_terminal(ConsoleApi& console) {
  if (console.has_console_mode())
    return true;
  const auto name = console.pipe_name();
  return name && is_msys_pty_pipe_name(*name);
}

}  // namespace testrun

#include "runner/terminal/stdout_terminal.hpp"

#include <unistd.h>

namespace testrun {

// A POSIX terminal is driven only through its description.
std::unique_ptr<ColourTerminal> open_console_terminal() {
  return nullptr;
}

bool stdout_is_terminal() {
  return ::isatty(STDOUT_DESCRIPTOR) == 1;
}

}  // namespace testrun

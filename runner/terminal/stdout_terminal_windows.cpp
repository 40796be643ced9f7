/*
 * Ties the platform functions to the real Windows console: colours go through its attributes, text
 * through a descriptor sink that the terminal owns, and both functions use the same shared console
 * object.
 */
#include "runner/terminal/stdout_terminal.hpp"

#include "runner/core/byte_sink.hpp"
#include "runner/terminal/console_api.hpp"
#include "runner/terminal/console_attribute_terminal.hpp"
#include "runner/terminal/stdout_terminal_console_rule.hpp"

namespace testrun {

std::unique_ptr<ColourTerminal> open_console_terminal() {
  return std::make_unique<ConsoleAttributeTerminal>(windows_console_api(),
                                                    std::make_unique<FdSink>(STDOUT_DESCRIPTOR));
}

bool stdout_is_terminal() {
  return console_stdout_is_terminal(windows_console_api());
}

}  // namespace testrun

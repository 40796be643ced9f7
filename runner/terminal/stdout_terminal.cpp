/*
 * Chooses the colour terminal of standard output: a description that loads wins, and otherwise the
 * platform's own terminal is used, which may be null, so callers must check the result before
 * writing to it.
 */
#include "runner/terminal/stdout_terminal.hpp"

#include "runner/core/byte_sink.hpp"
#include "runner/terminal/description_terminal.hpp"
#include "runner/terminal/terminfo_load.hpp"

namespace testrun {

std::unique_ptr<ColourTerminal> open_stdout_terminal(const SettingsSnapshot& settings) {
  auto description = load_description_from_settings(settings);
  if (description) {
    return std::make_unique<DescriptionTerminal>(std::move(description).value(),
                                                 std::make_unique<FdSink>(STDOUT_DESCRIPTOR));
  }
  return open_console_terminal();
}

std::unique_ptr<ColourTerminal> open_stdout_terminal() {
  return open_stdout_terminal(process_settings());
}

}  // namespace testrun

#include "runner/terminal/stdout_terminal.hpp"

#include "runner/core/byte_sink.hpp"
#include "runner/terminal/description_terminal.hpp"
#include "runner/terminal/terminfo_load.hpp"

#ifdef _WIN32
#include "runner/terminal/console_api.hpp"
#include "runner/terminal/console_attribute_terminal.hpp"
#include "runner/terminal/stdout_terminal_console_rule.hpp"
#else
#include <unistd.h>
#endif

namespace testrun {
namespace {

constexpr int STDOUT_DESCRIPTOR = 1;

}  // namespace

std::unique_ptr<ColourTerminal> open_stdout_terminal(const SettingsSnapshot& settings) {
  auto description = load_description_from_settings(settings);
  if (description) {
    return std::make_unique<DescriptionTerminal>(std::move(description).value(),
                                                 std::make_unique<FdSink>(STDOUT_DESCRIPTOR));
  }
#ifdef _WIN32
  return std::make_unique<ConsoleAttributeTerminal>(windows_console_api(),
                                                    std::make_unique<FdSink>(STDOUT_DESCRIPTOR));
#else
  return nullptr;
#endif
}

std::unique_ptr<ColourTerminal> open_stdout_terminal() {
  return open_stdout_terminal(process_settings());
}

bool stdout_is_terminal() {
#ifdef _WIN32
  return console_stdout_is_terminal(windows_console_api());
#else
  return ::isatty(STDOUT_DESCRIPTOR) == 1;
#endif
}

}  // namespace testrun

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace testrun {

// The few console calls the Windows colour terminal and terminal test need, all about the
// standard output handle. An interface so their logic can be tested on any system.
class ConsoleApi {
 public:
  virtual ~ConsoleApi() = default;
  // The character attribute word of the screen buffer, or none when the query fails.
  virtual std::optional<std::uint16_t> text_attributes() = 0;
  // Sets the character attribute word; a failure is ignored.
  virtual void set_text_attributes(std::uint16_t attributes) = 0;
  // Whether the console-mode query succeeds, that is, the handle is a console.
  virtual bool has_console_mode() = 0;
  // The handle's file name when it is a pipe (UTF-8), else none.
  virtual std::optional<std::string> pipe_name() = 0;
};

// The real console of this process; defined only in the Windows build.
ConsoleApi& windows_console_api();

}  // namespace testrun

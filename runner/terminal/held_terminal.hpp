#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runner/core/byte_sink.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun {

// Standard output held back for a process that may have to finish another process's
// report: everything is dropped until take_over(). Only then is the colour terminal of
// standard output opened, since reading its description costs start-up time that a run
// which never needs it should not spend; without one, words go out plainly, as they do
// on plain output. While held it keeps the bytes of the event begun last, so that an
// event the other process was cut off in can be finished.
class HeldTerminal final : public ColourTerminal {
 public:
  void write(std::string_view bytes) override;
  void flush() override;
  bool set_foreground(std::uint32_t colour) override;
  bool reset() override;

  void take_over();
  bool taken_over() const { return taken_over_; }
  void begin_event() { event_.clear(); }
  const std::string& last_event() const { return event_; }

 private:
  bool taken_over_ = false;
  std::string event_;
  std::unique_ptr<ColourTerminal> terminal_;
  FdSink plain_{1};
};

}  // namespace testrun

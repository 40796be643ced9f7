#pragma once

#include <cstdint>
#include <memory>

#include "runner/core/byte_sink.hpp"
#include "runner/terminal/colour_terminal.hpp"
#include "runner/terminal/console_api.hpp"

namespace testrun {

// A colour terminal that sets the console's character attributes (the Windows console).
// It never fails: a failed attribute query gives white on black, a failed attribute call
// is ignored.
class ConsoleAttributeTerminal final : public ColourTerminal {
 public:
  // Reads the default colours from the console now; reset() restores those.
  ConsoleAttributeTerminal(ConsoleApi& console, std::unique_ptr<ByteSink> output);
  ConsoleAttributeTerminal(ConsoleApi& console, ByteSink& output);

  void write(std::string_view bytes) override { output_->write(bytes); }
  void flush() override { output_->flush(); }
  bool set_foreground(std::uint32_t colour) override;
  bool reset() override;

  std::uint32_t default_foreground() const { return default_foreground_; }
  std::uint32_t default_background() const { return default_background_; }

 private:
  void apply();

  std::unique_ptr<ByteSink> owned_output_;
  ByteSink* output_;
  ConsoleApi* console_;
  std::uint32_t default_foreground_ = 7;
  std::uint32_t default_background_ = 0;
  std::uint32_t foreground_;
  std::uint32_t background_;
};

}  // namespace testrun

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runner/core/byte_sink.hpp"
#include "runner/terminal/colour_terminal.hpp"
#include "runner/terminal/terminal_description.hpp"

namespace testrun {

// A colour terminal that writes the escape sequences of a terminal description.
class DescriptionTerminal final : public ColourTerminal {
 public:
  // Writes to an output it owns (standard output in production).
  DescriptionTerminal(TerminalDescription description, std::unique_ptr<ByteSink> output);
  // Writes to `output`, which must outlive the terminal.
  DescriptionTerminal(TerminalDescription description, ByteSink& output);

  void write(std::string_view bytes) override { output_->write(bytes); }
  void flush() override { output_->flush(); }
  bool set_foreground(std::uint32_t colour) override;
  bool reset() override;

  // "colors" when the description can set both foreground and background, else 0.
  std::uint32_t colour_count() const { return colour_count_; }

 private:
  // Expands `capability` and writes it without its padding delays; an expansion failure
  // is an IoError.
  void write_expanded(const std::string& capability, std::span<const std::int32_t> params);

  std::unique_ptr<ByteSink> owned_output_;
  ByteSink* output_;
  TerminalDescription description_;
  std::uint32_t colour_count_;
};

}  // namespace testrun

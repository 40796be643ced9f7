#pragma once

#include <memory>
#include <string_view>

#include "runner/core/byte_sink.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun {

// Where a writer's text goes: a colour terminal, or a plain byte sink without colour.
class ReportOutput {
 public:
  explicit ReportOutput(std::unique_ptr<ColourTerminal> terminal)
      : terminal_(std::move(terminal)) {}
  explicit ReportOutput(std::unique_ptr<ByteSink> plain) : plain_(std::move(plain)) {}

  // The terminal from open_stdout_terminal, or plain standard output when there is none.
  static ReportOutput for_stdout();
  // Plain standard output: for a report without colour, which then reads no terminal
  // description at all.
  static ReportOutput plain_stdout();

  void write(std::string_view bytes) {
    if (terminal_) {
      terminal_->write(bytes);
    } else {
      plain_->write(bytes);
    }
  }
  void flush() {
    if (terminal_) {
      terminal_->flush();
    } else {
      plain_->flush();
    }
  }
  // Null for plain output.
  ColourTerminal* terminal() const { return terminal_.get(); }

 private:
  std::unique_ptr<ColourTerminal> terminal_;
  std::unique_ptr<ByteSink> plain_;
};

}  // namespace testrun

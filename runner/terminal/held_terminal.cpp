/*
 * Keeps only the current event's bytes until take_over(), then sends text to the terminal opened
 * at that moment or, when there is none, to the plain sink.
 */
#include "runner/terminal/held_terminal.hpp"

#include "runner/terminal/stdout_terminal.hpp"

namespace testrun {

void HeldTerminal::write(std::string_view bytes) {
  if (!taken_over_) {
    event_.append(bytes);
    return;
  }
  if (terminal_) {
    terminal_->write(bytes);
  } else {
    plain_.write(bytes);
  }
}

void HeldTerminal::flush() {
  if (terminal_)
    terminal_->flush();
}

bool HeldTerminal::set_foreground(std::uint32_t colour) {
  // While held there is no terminal, so colour requests return false and add nothing to the event.
  return terminal_ && terminal_->set_foreground(colour);
}

bool HeldTerminal::reset() {
  return terminal_ && terminal_->reset();
}

void HeldTerminal::take_over() {
  taken_over_ = true;
  event_ = std::string();
  terminal_ = open_stdout_terminal();
}

}  // namespace testrun

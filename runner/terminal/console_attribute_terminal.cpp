#include "runner/terminal/console_attribute_terminal.hpp"

#include <array>
#include <utility>

#include "runner/core/io_error.hpp"

namespace testrun {
namespace {

// Console attribute bits for colours 0 to 7; the console orders the red, green and blue
// bits differently from the terminal colour numbers.
constexpr std::array<std::uint16_t, 8> COLOUR_BITS = {0x0, 0x4, 0x2, 0x6, 0x1, 0x5, 0x3, 0x7};
constexpr std::uint16_t BRIGHT_BIT = 0x8;

std::uint16_t bits_of(std::uint32_t colour) {
  const std::uint16_t bright = colour >= 8 ? BRIGHT_BIT : 0;
  return static_cast<std::uint16_t>(COLOUR_BITS[colour % 8] | bright);
}

// The colour of the low four bits of an attribute nibble.
std::uint32_t colour_of(std::uint16_t nibble) {
  std::uint32_t colour = 0;
  for (std::uint32_t c = 0; c < COLOUR_BITS.size(); ++c) {
    if (COLOUR_BITS[c] == (nibble & 0x7))
      colour = c;
  }
  return (nibble & BRIGHT_BIT) != 0 ? colour + 8 : colour;
}

}  // namespace

ConsoleAttributeTerminal::ConsoleAttributeTerminal(ConsoleApi& console,
                                                   std::unique_ptr<ByteSink> output)
    : ConsoleAttributeTerminal(console, *output) {
  owned_output_ = std::move(output);
}

ConsoleAttributeTerminal::ConsoleAttributeTerminal(ConsoleApi& console, ByteSink& output)
    : output_(&output), console_(&console) {
  if (const auto attributes = console.text_attributes()) {
    default_foreground_ = colour_of(static_cast<std::uint16_t>(*attributes & 0xF));
    default_background_ = colour_of(static_cast<std::uint16_t>(*attributes >> 4 & 0xF));
  }
  foreground_ = default_foreground_;
  background_ = default_background_;
}

bool ConsoleAttributeTerminal::set_foreground(std::uint32_t colour) {
  foreground_ = colour;
  apply();
  return true;
}

bool ConsoleAttributeTerminal::reset() {
  foreground_ = default_foreground_;
  background_ = default_background_;
  apply();
  return true;
}

void ConsoleAttributeTerminal::apply() {
  // Text written before the change keeps its colour only if it reaches the console first.
  try {
    output_->flush();
  } catch (const IoError&) {
    // The colour change still matters; the next write reports the broken output.
  }
  console_->set_text_attributes(
      static_cast<std::uint16_t>(bits_of(foreground_) | bits_of(background_) << 4));
}

}  // namespace testrun

#pragma once

#include <cstdint>
#include <string_view>

namespace testrun {

// Terminal colour numbers in the standard order; 8 to 15 are the bright forms.
namespace colour {
inline constexpr std::uint32_t RED = 1;
inline constexpr std::uint32_t GREEN = 2;
inline constexpr std::uint32_t YELLOW = 3;
inline constexpr std::uint32_t CYAN = 6;
}  // namespace colour

// A terminal on standard output that can set a foreground colour and reset it.
// Every operation throws IoError on failure.
class ColourTerminal {
 public:
  virtual ~ColourTerminal() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
  // False when the terminal cannot show the colour.
  virtual bool set_foreground(std::uint32_t colour) = 0;
  // False when the terminal has no way to reset its attributes.
  virtual bool reset() = 0;
};

}  // namespace testrun

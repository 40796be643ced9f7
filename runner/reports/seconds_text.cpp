#include "runner/reports/seconds_text.hpp"

#include <array>
#include <charconv>
#include <system_error>

namespace testrun {
namespace {

// Fixed notation of any double fits: at most 309 integer digits plus the fraction.
using Buffer = std::array<char, 400>;

std::string finish(const Buffer& buffer, std::to_chars_result result) {
  // Only a buffer too small can fail, and the buffer holds every double.
  if (result.ec != std::errc{})
    return "nan";
  return std::string(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

}  // namespace

std::string shortest_decimal_text(double value) {
  Buffer buffer;
  // Fixed format without a precision is the shortest text that round-trips.
  return finish(buffer, std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed));
}

std::string shortest_seconds_text(Duration time) {
  return shortest_decimal_text(duration_seconds(time));
}

std::string fixed_seconds_text(Duration time, int decimals) {
  Buffer buffer;
  std::string text =
      finish(buffer, std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                   duration_seconds(time), std::chars_format::fixed, decimals));
  text += 's';
  return text;
}

}  // namespace testrun

/*
 * Copies capability bytes into a new string without their padding delays. A strict matcher
 * measures the delay at the front of the remaining view, and the copying loop either drops that
 * many bytes or keeps one byte and tries again.
 */
#include "runner/terminal/terminfo_delays.hpp"

namespace testrun {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the delay at the start of `bytes`, or 0 when there is none.
std::size_t delay_length(std::string_view bytes) {
  if (!bytes.starts_with("$<"))
    return 0;
  std::size_t i = 2;
  const std::size_t digits_start = i;
  while (i < bytes.size() && is_digit(bytes[i]))
    ++i;
  if (i == digits_start)
    return 0;
  // Digits after the point are optional, so "$<5.>" matches with length 5.
  if (i < bytes.size() && bytes[i] == '.') {
    ++i;
    while (i < bytes.size() && is_digit(bytes[i]))
      ++i;
  }
  // Accepts the marks in either order and number.
  while (i < bytes.size() && (bytes[i] == '*' || bytes[i] == '/'))
    ++i;
  if (i == bytes.size() || bytes[i] != '>')
    return 0;
  return i + 1;
}

}  // namespace

std::string strip_delays(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t delay = delay_length(bytes);
    if (delay > 0) {
      bytes.remove_prefix(delay);
      continue;
    }
    out.push_back(bytes.front());
    bytes.remove_prefix(1);
  }
  return out;
}

}  // namespace testrun

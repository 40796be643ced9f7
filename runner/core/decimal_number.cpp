#include "runner/core/decimal_number.hpp"

#include <limits>

namespace testrun {

Expected<std::uint64_t, std::string> parse_decimal_u64(std::string_view text) {
  if (text.empty()) {
    return Unexpected("cannot parse integer from empty string");
  }
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
  }
  // A stray character makes the text no number at all, even when the digits before it
  // already overflow.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return Unexpected("invalid digit found in string");
  }
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) {
      return Unexpected("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace testrun

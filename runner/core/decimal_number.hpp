#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// An unsigned decimal read from an option value or a setting: an optional single "+", then
// one or more digits and nothing else. On failure `error` holds the reason shown to users.
struct DecimalNumber {
  std::optional<std::uint64_t> value;
  std::string error;
};

DecimalNumber parse_decimal_u64(std::string_view text);

}  // namespace testrun

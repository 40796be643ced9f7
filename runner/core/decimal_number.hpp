#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runner/core/expected.hpp"

namespace testrun {

// An unsigned decimal read from an option value or a setting: an optional single "+", then
// one or more digits and nothing else. The error is the reason shown to users.
Expected<std::uint64_t, std::string> parse_decimal_u64(std::string_view text);

}  // namespace testrun

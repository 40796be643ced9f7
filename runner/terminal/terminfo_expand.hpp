#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runner/core/expected.hpp"

namespace testrun {

// The most bytes one expansion may produce; a capability asking for more (a huge field
// width, say) fails instead of exhausting memory.
inline constexpr std::size_t MAX_EXPANSION_BYTES = 64 * 1024;

// Expands a parameterised capability string with up to nine numeric parameters (missing
// ones are 0, further ones are ignored). Variables start at 0 for every expansion.
Expected<std::string, std::string> expand_capability(std::string_view capability,
                                                     std::span<const std::int32_t> params);

}  // namespace testrun

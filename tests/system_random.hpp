#pragma once

#include <cstdint>
#include <optional>

namespace testrun {

// 64 bits from the operating system's random source, or none when it fails.
std::optional<std::uint64_t> system_random();

}  // namespace testrun

#define _CRT_RAND_S  // rand_s, the C runtime's call of the system's random source
#include <stdlib.h>

#include "tests/system_random.hpp"

namespace testrun {

std::optional<std::uint64_t> system_random() {
  unsigned high = 0;
  unsigned low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(high) << 32 | low;
}

}  // namespace testrun

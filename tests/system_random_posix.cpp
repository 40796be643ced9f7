/*
 * Draws the eight bytes from getrandom in one call.
 */
#include "tests/system_random.hpp"

#include <sys/random.h>

namespace testrun {

std::optional<std::uint64_t> system_random() {
  std::uint64_t seed = 0;
  // A short count is treated as failure too.
  if (getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed))
    return seed;
  return std::nullopt;
}

}  // namespace testrun

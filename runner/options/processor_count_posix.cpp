/*
 * Asks the C++ library first and sysconf only when that returns 0, its answer for an unknown
 * count.
 */
#include "runner/options/processor_count.hpp"

#include <unistd.h>

#include <thread>

namespace testrun {

std::size_t processor_count() {
  if (const unsigned count = std::thread::hardware_concurrency(); count > 0) {
    return count;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which also becomes 1.
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace testrun

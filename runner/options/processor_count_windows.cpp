/*
 * Reads the processor count from GetSystemInfo, with 1 as the floor.
 */
#include "runner/options/processor_count.hpp"

#include <windows.h>

namespace testrun {

std::size_t processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace testrun

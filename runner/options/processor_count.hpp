#pragma once

#include <cstddef>

namespace testrun {

// The number of processors the operating system reports for the machine; 1 when it
// reports none.
std::size_t processor_count();

}  // namespace testrun

#pragma once

#include <vector>

#include "runner/core/test_descriptor.hpp"

namespace testrun {

// The suite's four tests, in ascending byte order of their names.
const std::vector<TestDescriptor>& auto_pick_registry();

}  // namespace testrun

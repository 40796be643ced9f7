#pragma once

#include <cstddef>

#include "runner/core/test_descriptor.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// A selected test as a run takes it: its 0-based position in the selection before any
// shuffling, and the registered descriptor, which the registry keeps for the whole run.
// The run copies a descriptor only while its test runs.
struct PlannedTest {
  std::size_t run_index = 0;
  const TestDescriptor* test = nullptr;
};

// The descriptor a selected test runs and is reported with: the selection's copy, padded
// when it is a benchmark; without --bench a benchmark becomes a plain test that runs its
// body once.
TestDescriptor prepared_test(const RunOptions& options, const TestDescriptor& registered);

}  // namespace testrun

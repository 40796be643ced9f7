#pragma once

#include <cstddef>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// The tests that take part in a run or a listing: copies of the registered descriptors,
// in registry order, after name filters, skip filters, the exclusion of tests expected to
// fail and the ignored mode, and last, when the options name a shard, cut down to that
// shard. `ignore` of the copies reflects the ignored mode; the registry is not changed.
std::vector<TestDescriptor> select_tests(const RunOptions& options,
                                         const std::vector<TestDescriptor>& registered);

// The same selection as positions in `registered`, without copying a descriptor.
std::vector<std::size_t> select_test_indices(const RunOptions& options,
                                             const std::vector<TestDescriptor>& registered);

// The copy of one selected test that `select_tests` makes: `ignore` reflects the ignored
// mode.
TestDescriptor selected_copy(const RunOptions& options, const TestDescriptor& test);

// Whether `select_tests` would select anything, without copying a descriptor.
bool any_test_selected(const RunOptions& options, const std::vector<TestDescriptor>& registered);

}  // namespace testrun

#pragma once

#include <cstddef>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_settings.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// Selects, orders, runs and reports the tests, at most `threads` at once. Returns the
// verdict: true when no test failed. Throws IoError on the first failure of a report or
// log write.
bool run_selected_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                        std::size_t threads, const RunSettings& settings = {});

}  // namespace testrun

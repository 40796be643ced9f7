#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// The selected tests, numbered, in the order they run: the tests (shuffled when there is a
// seed), then the benchmarks that --bench runs after them. Made once per run, before a
// supervised run splits, so that the test process and its supervisor share one order and
// one numbering. Points into the registry.
struct RunPlan {
  std::optional<std::uint64_t> seed;
  std::vector<PlannedTest> tests;
  std::vector<PlannedTest> benchmarks;
  std::size_t selected = 0;
  std::size_t registered = 0;

  std::size_t filtered_out() const { return registered - selected; }
  // The planned test of each run index (selected entries only).
  std::vector<const TestDescriptor*> by_run_index() const;
};

RunPlan plan_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                 std::optional<std::uint64_t> seed);

}  // namespace testrun

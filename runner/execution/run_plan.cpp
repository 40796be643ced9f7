#include "runner/execution/run_plan.hpp"

#include "runner/execution/select_tests.hpp"
#include "runner/execution/shuffle_tests.hpp"

namespace testrun {

std::vector<const TestDescriptor*> RunPlan::by_run_index() const {
  std::vector<const TestDescriptor*> found(selected, nullptr);
  for (const auto* list : {&tests, &benchmarks}) {
    for (const PlannedTest& planned : *list)
      found[planned.run_index] = planned.test;
  }
  return found;
}

RunPlan plan_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                 std::optional<std::uint64_t> seed) {
  const std::vector<std::size_t> selected = select_test_indices(options, registered);
  RunPlan plan;
  plan.seed = seed;
  plan.selected = selected.size();
  plan.registered = registered.size();
  plan.tests.reserve(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const TestDescriptor& test = registered[selected[i]];
    // Without --bench a benchmark runs once as a plain test.
    const bool benchmark = test.is_benchmark() && options.run_benchmarks;
    (benchmark ? plan.benchmarks : plan.tests).push_back({i, &test});
  }
  if (seed) {
    // Keyed as the prepared tests are: the tests here are never padded.
    std::vector<ShuffleKey> keys;
    keys.reserve(plan.tests.size());
    for (const PlannedTest& planned : plan.tests)
      keys.push_back({planned.test->name, false});
    std::vector<PlannedTest> shuffled;
    shuffled.reserve(plan.tests.size());
    for (std::size_t from : shuffle_order(*seed, keys))
      shuffled.push_back(plan.tests[from]);
    plan.tests = std::move(shuffled);
  }
  return plan;
}

}  // namespace testrun

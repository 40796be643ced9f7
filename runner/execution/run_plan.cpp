/*
 * Numbers the selected tests round by round and lays them out in run order. Numbers are given
 * before shuffling, so a run index tells the round and the position in the selection, not the
 * place in the run order. The limit check counts the same selection without building a plan.
 */
#include "runner/execution/run_plan.hpp"

#include "runner/execution/select_tests.hpp"
#include "runner/execution/shuffle_tests.hpp"
#include "runner/execution/siphash13.hpp"

namespace testrun {
namespace {

// Only the names and the seed decide the order; each entry is copied whole, so its run index
// travels with it.
std::vector<PlannedTest> shuffled(std::uint64_t seed, const std::vector<PlannedTest>& tests) {
  // Keyed as the prepared tests are: the tests here are never padded.
  std::vector<ShuffleKey> keys;
  keys.reserve(tests.size());
  for (const PlannedTest& planned : tests)
    keys.push_back({planned.test->name, false});
  std::vector<PlannedTest> order;
  order.reserve(tests.size());
  for (std::size_t from : shuffle_order(seed, keys))
    order.push_back(tests[from]);
  return order;
}

}  // namespace

std::uint64_t round_seed(std::uint64_t seed, std::size_t round) {
  if (round == 0)
    return seed;
  // The hash takes just the seed and the round number, so round 3 can be reproduced without
  // computing rounds 1 and 2.
  SipHasher13 hasher;
  hasher.write_u64(seed);
  hasher.write_u64(round);
  return hasher.finish();
}

std::vector<const TestDescriptor*> RunPlan::by_run_index() const {
  // Sized by the whole plan, so in a plan narrowed by `only` the dropped runs stay null.
  std::vector<const TestDescriptor*> found(runs, nullptr);
  for (const auto* list : {&tests, &benchmarks}) {
    for (const PlannedTest& planned : *list)
      found[planned.run_index] = planned.test;
  }
  return found;
}

RunPlan RunPlan::only(const std::function<bool(std::size_t run_index)>& keep) const {
  // Copying keeps `runs` and the other counts at their full values, so the surviving run indices
  // remain below `runs`.
  RunPlan part = *this;
  for (auto* list : {&part.tests, &part.benchmarks}) {
    std::erase_if(*list, [&](const PlannedTest& planned) { return !keep(planned.run_index); });
  }
  return part;
}

std::optional<std::string> too_many_runs(const RunOptions& options,
                                         const std::vector<TestDescriptor>& registered) {
  if (options.repeat <= 1)
    return std::nullopt;
  const std::size_t selected = select_test_indices(options, registered).size();
  // Dividing avoids a product that could overflow. With --repeat=3 the bound is 3,333,333 tests
  // (9,999,999 runs); one more test would make 10,000,002 and is refused.
  if (selected <= MOST_RUNS / options.repeat)
    return std::nullopt;
  return "--repeat=" + std::to_string(options.repeat) + " of " + std::to_string(selected) +
         " tests would make more than " + std::to_string(MOST_RUNS) + " runs";
}

RunPlan plan_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                 std::optional<std::uint64_t> seed) {
  const std::vector<std::size_t> selected = select_test_indices(options, registered);
  const std::size_t rounds = options.repeat;
  RunPlan plan;
  plan.seed = seed;
  plan.registered = registered.size();
  plan.selected = selected.size();
  plan.runs = selected.size() * rounds;
  plan.tests.reserve(plan.runs);
  for (std::size_t round = 0; round < rounds; ++round) {
    std::vector<PlannedTest> tests;
    tests.reserve(selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) {
      const TestDescriptor& test = registered[selected[i]];
      // With 5 tests selected, position 3 of round 2 gets run index 2 * 5 + 3 = 13.
      const PlannedTest planned{round * selected.size() + i, &test};
      // Without --bench a benchmark runs once as a plain test.
      if (test.is_benchmark() && options.run_benchmarks)
        plan.benchmarks.push_back(planned);
      else
        tests.push_back(planned);
    }
    // Shuffled within the round, so rounds never mix; benchmarks set aside above keep registry
    // order.
    if (seed)
      tests = shuffled(round_seed(*seed, round), tests);
    plan.tests.insert(plan.tests.end(), tests.begin(), tests.end());
  }
  return plan;
}

}  // namespace testrun

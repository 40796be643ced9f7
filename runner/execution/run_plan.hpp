#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// The selected tests, numbered, in the order they run: the tests (shuffled when there is a
// seed), then the benchmarks that --bench runs after them; with --repeat, each round's runs
// after the previous round's, each run with a run index of its own. Made once per run,
// before a supervised run splits, so that the test process and its supervisor share one
// order and one numbering. The plan alone owns that numbering: the count of runs, the
// supervision board's slots and the filtered-out count come from it. Points into the
// registry.
struct RunPlan {
  std::optional<std::uint64_t> seed;
  std::vector<PlannedTest> tests;
  std::vector<PlannedTest> benchmarks;
  // Registered tests, and how many of them the selection holds (once, whatever the rounds).
  std::size_t registered = 0;
  std::size_t selected = 0;
  // Every run of the whole plan (selected tests times rounds): run indices are below it.
  std::size_t runs = 0;

  std::size_t filtered_out() const { return registered > selected ? registered - selected : 0; }
  // One slot of the supervision board per run index.
  std::size_t board_slots() const { return runs; }
  // The planned test of each run index.
  std::vector<const TestDescriptor*> by_run_index() const;
  // The same plan (seed, numbering) holding only the runs `keep` takes, in their order: what
  // a fresh test process runs after a death.
  RunPlan only(const std::function<bool(std::size_t run_index)>& keep) const;
};

RunPlan plan_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                 std::optional<std::uint64_t> seed);

// The most runs a plan holds: --repeat over a large suite could otherwise ask for more
// than memory holds (a run costs the plan and the supervision board a few dozen bytes).
inline constexpr std::size_t MOST_RUNS = 10'000'000;

// The refusal of a --repeat whose runs would pass MOST_RUNS, or none.
std::optional<std::string> too_many_runs(const RunOptions& options,
                                         const std::vector<TestDescriptor>& registered);

// The seed round `round` (from 0) is shuffled with: the run's seed for the first round,
// derived from the seed and the round for the others, so that each round's order differs
// and every round can be reproduced from the seed the report prints.
std::uint64_t round_seed(std::uint64_t seed, std::size_t round);

}  // namespace testrun

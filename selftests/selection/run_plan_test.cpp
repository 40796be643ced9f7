// The plan owns the run's numbering: runs, board slots and the filtered-out count, with
// --repeat's rounds each numbered and shuffled on their own.
#include "runner/execution/run_plan.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "selftests/selection/registry_fixture.hpp"

namespace testrun {
namespace {

// (run index, name) in run order.
std::vector<std::pair<std::size_t, std::string>> order_of(const RunPlan& plan) {
  std::vector<std::pair<std::size_t, std::string>> order;
  // Follows the order of plan.tests and does not sort by index, so both the order and the
  // numbering are compared.
  for (const PlannedTest& planned : plan.tests)
    order.emplace_back(planned.run_index, planned.test->name);
  return order;
}

RunOptions repeated(std::size_t rounds, std::vector<std::string> filters = {}) {
  RunOptions options;
  options.repeat = rounds;
  options.filters = std::move(filters);
  return options;
}

TEST(RunPlan, RoundsNumberEachRunOnItsOwn) {
  const std::vector<TestDescriptor> registry = selftest::suite_registry();
  // No seed means no shuffle, so each round repeats registry order. Two selected tests over three
  // rounds give the indices 0 to 5.
  const RunPlan plan = plan_run(repeated(3, {"rejects"}), registry, std::nullopt);
  using Runs = std::vector<std::pair<std::size_t, std::string>>;
  EXPECT_EQ(order_of(plan), (Runs{{0, "rejects_mireth_wrapper_agent_type"},
                                  {1, "rejects_silently_when_handoff_child"},
                                  {2, "rejects_mireth_wrapper_agent_type"},
                                  {3, "rejects_silently_when_handoff_child"},
                                  {4, "rejects_mireth_wrapper_agent_type"},
                                  {5, "rejects_silently_when_handoff_child"}}));
  // selected counts one round, while runs and the board slots count all of them: 2 tests in 3
  // rounds make 6.
  EXPECT_EQ(plan.selected, 2u);
  EXPECT_EQ(plan.runs, 6u);
  EXPECT_EQ(plan.board_slots(), 6u);
  // Counted once per registered test, whatever the rounds: no underflow when runs
  // outnumber the registry.
  EXPECT_EQ(plan.filtered_out(), 2u);
  // Five rounds of four tests make 20 runs; taking those from the 4 registered tests would wrap
  // around in unsigned arithmetic.
  EXPECT_EQ(plan_run(repeated(5), registry, std::nullopt).filtered_out(), 0u);
  const std::vector<const TestDescriptor*> by_index = plan.by_run_index();
  ASSERT_EQ(by_index.size(), 6u);
  // Index 4 is the first run of the third round (2 * 2 + 0), hence the first selected name again.
  EXPECT_EQ(by_index[4]->name, "rejects_mireth_wrapper_agent_type");
}

// Default options and an explicit single round must give the same order under the same seed.
TEST(RunPlan, OneRoundIsTheUnrepeatedPlan) {
  const std::vector<TestDescriptor> registry = selftest::suite_registry();
  const RunPlan once = plan_run(repeated(1), registry, 42);
  RunOptions plain;
  const RunPlan unrepeated = plan_run(plain, registry, 42);
  EXPECT_EQ(order_of(once), order_of(unrepeated));
  EXPECT_EQ(once.runs, 4u);
}

TEST(RunPlan, EachRoundIsReshuffledFromTheSeedAndTheRound) {
  const std::vector<TestDescriptor> registry = selftest::suite_registry();
  const RunPlan plan = plan_run(repeated(8), registry, 7);
  // The same seed must reproduce the order of all eight rounds, not just the first.
  const RunPlan again = plan_run(repeated(8), registry, 7);
  EXPECT_EQ(order_of(plan), order_of(again));
  std::set<std::vector<std::string>> orders;
  for (std::size_t round = 0; round < 8; ++round) {
    std::vector<std::string> names;
    std::set<std::size_t> indices;
    for (std::size_t i = 0; i < 4; ++i) {
      // Rounds lie one after another in plan.tests, four entries each: round 2 takes positions 8
      // to 11.
      const PlannedTest& planned = plan.tests[round * 4 + i];
      names.push_back(planned.test->name);
      indices.insert(planned.run_index);
    }
    // A round holds its own run indices, each test once.
    EXPECT_EQ(*indices.begin(), round * 4);
    // The set is sorted, so its ends are the round's lowest and highest index: 8 and 11 for round
    // 2.
    EXPECT_EQ(*indices.rbegin(), round * 4 + 3);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u);
    orders.insert(names);
  }
  // Eight rounds of four tests in one order would mean the rounds were not reshuffled.
  EXPECT_GT(orders.size(), 1u);
  // The first round uses the seed unchanged, so adding --repeat does not alter the order a seed
  // gives for a single round. Later rounds derive their own seeds.
  EXPECT_EQ(round_seed(7, 0), 7u);
  EXPECT_NE(round_seed(7, 1), round_seed(7, 2));
}

TEST(RunPlan, OnlyKeepsTheNumberingOfTheWholePlan) {
  const std::vector<TestDescriptor> registry = selftest::suite_registry();
  const RunPlan plan = plan_run(repeated(2), registry, 3);
  // Two rounds of four have the indices 0 to 7; the predicate keeps 1 and 5, one from each round.
  const RunPlan rest = plan.only([](std::size_t run_index) { return run_index % 4 == 1; });
  EXPECT_EQ(rest.seed, plan.seed);
  // The totals still describe the whole plan: runs stays at 8 although only two tests are left in
  // the part.
  EXPECT_EQ(rest.runs, plan.runs);
  EXPECT_EQ(rest.selected, plan.selected);
  EXPECT_EQ(rest.registered, plan.registered);
  ASSERT_EQ(rest.tests.size(), 2u);
  EXPECT_EQ(rest.tests[0].run_index, 1u);
  EXPECT_EQ(rest.tests[1].run_index, 5u);
}

TEST(RunPlan, TooManyRunsAreRefusedBeforeAnyPlan) {
  const std::vector<TestDescriptor> registry = selftest::suite_registry();
  EXPECT_EQ(too_many_runs(repeated(1), registry), std::nullopt);
  // The limit itself is allowed: 2500000 rounds of 4 tests make exactly 10000000 runs. One more
  // round makes 10000004 and is refused with the message below.
  EXPECT_EQ(too_many_runs(repeated(MOST_RUNS / 4), registry), std::nullopt);
  EXPECT_EQ(too_many_runs(repeated(MOST_RUNS / 4 + 1), registry),
            "--repeat=2500001 of 4 tests would make more than 10000000 runs");
  // Counted over the selection, not the registry.
  EXPECT_EQ(too_many_runs(repeated(MOST_RUNS / 2, {"rejects"}), registry), std::nullopt);
}

}  // namespace
}  // namespace testrun

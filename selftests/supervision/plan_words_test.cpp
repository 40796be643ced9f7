#include "runner/supervision/plan_words.hpp"

#include <gtest/gtest.h>

namespace testrun {
namespace {

std::vector<TestDescriptor> registry(std::size_t n) {
  std::vector<TestDescriptor> tests(n);
  for (std::size_t i = 0; i < n; ++i)
    tests[i].name = "t" + std::to_string(i);
  return tests;
}

// A shuffled plan with benchmarks and one of the rest (a fresh test process's) comes back
// as it went, pointing into the registry of the process that reads it.
TEST(PlanWords, APlanComesBackAsItWent) {
  const std::vector<TestDescriptor> sent = registry(5);
  const std::vector<TestDescriptor> received = registry(5);
  RunPlan whole;
  whole.seed = 42;
  whole.selected = 4;
  whole.registered = 5;
  whole.runs = 4;
  whole.tests = {{2, &sent[3]}, {0, &sent[0]}, {1, &sent[1]}};
  whole.benchmarks = {{3, &sent[4]}};
  RunPlan rest = whole;
  rest.seed.reset();
  rest.tests = {{1, &sent[1]}};
  rest.benchmarks.clear();
  for (const RunPlan* plan : {&whole, &rest}) {
    const std::optional<RunPlan> back = plan_from_words(plan_words(*plan, sent), received);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seed, plan->seed);
    EXPECT_EQ(back->selected, plan->selected);
    EXPECT_EQ(back->registered, plan->registered);
    EXPECT_EQ(back->runs, plan->runs);
    for (const auto& [got, want] :
         {std::pair{&back->tests, &plan->tests}, std::pair{&back->benchmarks, &plan->benchmarks}}) {
      ASSERT_EQ(got->size(), want->size());
      for (std::size_t i = 0; i < got->size(); ++i) {
        EXPECT_EQ((*got)[i].run_index, (*want)[i].run_index);
        EXPECT_EQ((*got)[i].test, &received[(*want)[i].test - sent.data()]);
      }
    }
  }
}

// Words that do not describe a plan of these tests are refused, never read past.
TEST(PlanWords, WordsOfAnotherPlanAreRefused) {
  const std::vector<TestDescriptor> tests = registry(3);
  struct Case {
    const char* what;
    std::vector<std::uint64_t> words;
  };
  // seed flag, seed, selected, registered, runs, tests, benchmarks, then (run, position)s.
  const Case cases[] = {
      {"too short", {0, 0, 1, 3, 1, 1}},
      {"seed flag not 0 or 1", {2, 0, 1, 3, 1, 0, 0}},
      {"another registry", {0, 0, 1, 4, 1, 1, 0, 0, 0}},
      {"more selected than registered", {0, 0, 4, 3, 4, 0, 0}},
      {"fewer runs than selected", {0, 0, 2, 3, 1, 1, 0, 0, 0}},
      {"more tests than runs", {0, 0, 1, 3, 1, 2, 0, 0, 0, 0, 1}},
      {"counts past the words", {0, 0, 2, 3, 2, 2, 0, 0, 0}},
      {"words past the counts", {0, 0, 2, 3, 2, 1, 0, 0, 0, 1, 1}},
      {"run index past the runs", {0, 0, 1, 3, 1, 1, 0, 1, 0}},
      {"position past the registry", {0, 0, 1, 3, 1, 1, 0, 0, 3}},
      {"benchmark counts that wrap", {0, 0, 2, 3, 2, 1, ~std::uint64_t{0}, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(plan_from_words(c.words, tests)) << c.what;
  const std::vector<std::uint64_t> good{0, 0, 1, 3, 1, 1, 0, 0, 2};
  EXPECT_TRUE(plan_from_words(good, tests));
  // --repeat: three runs of the one selected test, each with its own run index.
  const std::vector<std::uint64_t> repeated{0, 0, 1, 3, 3, 3, 0, 0, 2, 1, 2, 2, 2};
  const std::optional<RunPlan> rounds = plan_from_words(repeated, tests);
  ASSERT_TRUE(rounds);
  EXPECT_EQ(rounds->runs, 3u);
  EXPECT_EQ(rounds->board_slots(), 3u);
  EXPECT_EQ(rounds->tests.back().run_index, 2u);
}

}  // namespace
}  // namespace testrun

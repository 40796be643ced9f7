// The update rule of the run state and its invariants.
#include "runner/reports/run_state.hpp"

#include <gtest/gtest.h>

#include "report_fixtures.hpp"
#include "runner/reports/json_writer.hpp"

namespace testrun::selftest {
namespace {

// Keeps the order of the list and drops the stored output, so one comparison checks both
// membership and order.
std::vector<std::string> names(const std::vector<RunState::Entry>& entries) {
  std::vector<std::string> result;
  for (const auto& entry : entries)
    result.push_back(entry.first.name);
  return result;
}

// A test over its time limit has no term of its own, because it is already part of failed.
std::uint64_t completed(const RunState& state) {
  return state.passed + state.failed + state.ignored + state.measured;
}

// Holds at any point of a run, hence "at most" for the total, which the caller sets beforehand. A
// failure lies in one of two lists, so their sizes are added. Benchmarks have a counter but no
// list to compare.
void expect_invariants(const RunState& state) {
  EXPECT_LE(completed(state), state.total);
  EXPECT_EQ(state.failed, state.failures.size() + state.time_failures.size());
  EXPECT_EQ(state.passed, state.successes.size());
  EXPECT_EQ(state.ignored, state.ignores.size());
}

TEST(RunState, FourPassingTestsInCompletionOrder) {
  RunState state;
  state.total = 4;
  const auto tests = suite_tests();
  for (const std::size_t i : {2, 0, 3, 1}) {
    state.count_result({i, tests[i], TestOutcome::ok(), std::nullopt, "out" + tests[i].name});
  }
  EXPECT_EQ(state.passed, 4u);
  EXPECT_EQ(state.failed, 0u);
  EXPECT_EQ(completed(state), state.total);
  EXPECT_EQ(names(state.successes),
            (std::vector<std::string>{tests[2].name, tests[0].name, tests[3].name, tests[1].name}));
  // The second test to finish was tests[0], so its output must stand at index 1, next to its own
  // name.
  EXPECT_EQ(state.successes[1].second, "out" + tests[0].name);
  expect_invariants(state);
}

TEST(RunState, NoteOnlyInTheFailuresList) {
  auto out = captured_output();
  JsonWriter writer(std::move(out.output), false);
  RunState state;
  state.total = 1;
  // The writer gets the result before the state does, so the note added while counting cannot
  // reach the JSON.
  finish_test(writer, state, make_test("t"), TestOutcome::failed_with_message("m"), "x");
  ASSERT_EQ(state.failures.size(), 1u);
  EXPECT_EQ(state.failures[0].second, "xnote: m");
  // The quote and comma right after x prove that nothing was appended to the output in the report.
  EXPECT_NE(out.target->text().find("\"stdout\": \"x\","), std::string::npos) << out.target->text();
  expect_invariants(state);
}

TEST(RunState, EachOutcomeGoesToItsCounterAndList) {
  RunState state;
  state.total = 7;
  const auto count = [&](const char* name, TestOutcome outcome, std::string output = "o") {
    state.count_result({0, make_test(name), std::move(outcome), std::nullopt, std::move(output)});
  };
  count("ok", TestOutcome::ok());
  count("fail", TestOutcome::failed());
  // With no captured output the stored text is the note alone, without a leading line break.
  count("why", TestOutcome::failed_with_message("because"), "");
  count("skip", TestOutcome::ignored(), "");
  count("late", TestOutcome::time_limit_exceeded());
  count("bench", TestOutcome::benchmarked({9, 3, 5, 4}));
  count("fail2", TestOutcome::failed(), "");

  EXPECT_EQ(state.passed, 1u);
  // "fail", "why" and "fail2" are in failures and "late" is in time_failures, which makes 3 + 1 =
  // 4.
  EXPECT_EQ(state.failed, 4u);
  EXPECT_EQ(state.ignored, 1u);
  EXPECT_EQ(state.measured, 1u);
  EXPECT_EQ(completed(state), 7u);
  EXPECT_EQ(names(state.failures), (std::vector<std::string>{"fail", "why", "fail2"}));
  EXPECT_EQ(state.failures[1].second, "note: because");
  EXPECT_EQ(names(state.time_failures), std::vector<std::string>{"late"});
  EXPECT_EQ(state.time_failures[0].second, "o");
  EXPECT_EQ(names(state.ignores), std::vector<std::string>{"skip"});
  EXPECT_EQ(names(state.successes), std::vector<std::string>{"ok"});
  expect_invariants(state);
}

}  // namespace
}  // namespace testrun::selftest

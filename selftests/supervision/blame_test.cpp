#include "runner/supervision/blame.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "runner/execution/body_marks.hpp"

namespace testrun {
namespace {

constexpr std::int64_t RUNNING = 12345;  // any positive mark: a body running since then
constexpr std::int64_t PASSED = body_mark::ENDED_PASSING;
constexpr std::int64_t FAILED = body_mark::ENDED_FAILING;
constexpr std::int64_t NONE = body_mark::NOT_STARTED;

EndFacts signalled(int signal_number) {
  EndFacts facts;
  facts.wait_status = signal_number;  // a wait status of a process killed by it
  return facts;
}

struct BlameRow {
  std::string rule;
  EndFacts facts;
  std::vector<TestAtEnd> tests;
  // Per test: "failed: MESSAGE", "passed" or "not run: REASON"; then the process entry.
  std::vector<std::string> expected;
  std::string expected_process;  // empty: no entry
};

std::string shown(const Verdict& verdict) {
  switch (verdict.kind) {
    case Verdict::Kind::Passed:
      return "passed";
    case Verdict::Kind::Failed:
      return "failed: " + verdict.message;
    case Verdict::Kind::RunAgain:
      return "runs again";
    case Verdict::Kind::Suspect:
      return "suspect";
    case Verdict::Kind::NotRun:
      break;
  }
  return verdict.message;
}

class BlameTable : public ::testing::TestWithParam<BlameRow> {};

TEST_P(BlameTable, EachRuleBlamesAsTheReadmeSays) {
  const BlameRow& row = GetParam();
  const Blame result = blame(row.tests, describe_end(row.facts));
  std::vector<std::string> got;
  for (const Verdict& verdict : result.tests)
    got.push_back(shown(verdict));
  EXPECT_EQ(got, row.expected);
  EXPECT_EQ(result.process_failure.value_or(""), row.expected_process);
}

const std::string SEGV = "the test process ended by signal 11 (SIGSEGV)";

EndFacts exit_guard() {
  EndFacts facts;
  facts.exit_test = "quits";
  facts.exit_test_status = 3;
  facts.wait_status = 101 << 8;
  return facts;
}

EndFacts killed_after() {
  EndFacts facts = signalled(SIGKILL);
  facts.overran_test = "hangs";
  facts.kill_after = std::chrono::seconds(5);
  return facts;
}

EndFacts interrupted() {
  EndFacts facts = signalled(SIGINT);
  facts.interrupted_by = SIGINT;
  return facts;
}

EndFacts own_error() {
  EndFacts facts;
  facts.wait_status = 101 << 8;
  facts.own_reason = "io error when listing tests: Broken pipe (os error 32)";
  return facts;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BlameTable,
    ::testing::Values(
        BlameRow{"body running: that test, and every body running beside it",
                 signalled(SIGSEGV),
                 {{"crashes", RUNNING}, {"beside", RUNNING}},
                 {"failed: " + SEGV + " while this test ran",
                  "failed: " + SEGV + " while this test ran"},
                 ""},
        BlameRow{
            "body ended but unreported, another running: reported as it ended",
            signalled(SIGSEGV),
            {{"done", PASSED}, {"done_failing", FAILED}, {"crashes", RUNNING}},
            {"passed", "failed: the test failed; the test process ended before it reported how",
             "failed: " + SEGV + " while this test ran"},
            ""},
        BlameRow{"no body running: the tests whose bodies had just ended are blamed",
                 signalled(SIGABRT),
                 {{"done", PASSED}},
                 {"failed: the test process ended by signal 6 (SIGABRT) while this test ran"},
                 ""},
        BlameRow{"started but its body never began: not run",
                 signalled(SIGSEGV),
                 {{"crashes", RUNNING}, {"waiting", NONE}},
                 {"failed: " + SEGV + " while this test ran",
                  "not run: the test process ended before this test started"},
                 ""},
        BlameRow{"no test at all: the process entry",
                 signalled(SIGSEGV),
                 {},
                 {},
                 SEGV + " while no test ran"},
        BlameRow{"exit guard: the caller by its call, the others by the process",
                 exit_guard(),
                 {{"quits", RUNNING}, {"beside", RUNNING}},
                 {"failed: the test called exit(3)",
                  "failed: the test process ended because test 'quits' called exit(3) while this "
                  "test ran"},
                 ""},
        BlameRow{"kill-after: the test that overran by the limit",
                 killed_after(),
                 {{"hangs", RUNNING}},
                 {"failed: killed after 5 s: the test ran longer than TESTRUN_KILL_AFTER allows"},
                 ""},
        BlameRow{"interrupt: every running test, by the signal's name",
                 interrupted(),
                 {{"slow", RUNNING}},
                 {"failed: the run was interrupted by SIGINT while this test ran"},
                 ""},
        BlameRow{"runner's own error: a cut-off body was not finished, no test blamed",
                 own_error(),
                 {{"cut_off", RUNNING}, {"done", PASSED}},
                 {"not run: the test process ended before this test finished", "passed"},
                 "the test process ended on an error of its own: io error when listing tests: "
                 "Broken pipe (os error 32) while no test ran"}),
    [](const ::testing::TestParamInfo<BlameRow>& row_info) {
      return "rule" + std::to_string(row_info.index);
    });

}  // namespace
}  // namespace testrun

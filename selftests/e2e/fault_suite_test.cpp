// Tests that fault on purpose, in an optimised suite: the report and the exit status must
// tell the truth about each fault.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <regex>
#include <string>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

std::string one_test_head(const std::string& name) {
  return "\nrunning 1 test\ntest " + name + " ... ";
}

// What ends the process, as standard error and the status show it.
struct FaultCase {
  std::string name;  // the test, run alone
  std::string err;
  int status;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultEnds : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultEnds, TheProcessEndsAsTheFaultDemands) {
  const FaultCase& c = GetParam();
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "--exact", c.name});
  EXPECT_EQ(run.out, one_test_head(c.name));
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultEnds,
    ::testing::Values(
        // A signal the test sends itself is not swallowed by the overflow handler.
        FaultCase{"signal::raise_segv", "", -11}, FaultCase{"signal::kill_segv", "", -11},
        // Frames larger than a page skip the guard page; still named an overflow.
        FaultCase{"stack::big_frames",
                  "\nthread 'stack::big_frames' (TID) has overflowed its stack\n", -11},
        // exit() from a test is a fault whatever status it asks for.
        FaultCase{"exit::status_zero",
                  "\nerror: test 'exit::status_zero' called exit(0) while the run was in "
                  "progress; a test must not end the process\n",
                  101},
        FaultCase{"exit::status_three",
                  "\nerror: test 'exit::status_three' called exit(3) while the run was in "
                  "progress; a test must not end the process\n",
                  101}),
    [](const ::testing::TestParamInfo<FaultCase>& param_info) {
      std::string name;
      for (const char ch : param_info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The passing tests around the faults end the process normally.
TEST(FaultSuite, PassingTestsEndNormally) {
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"});
  EXPECT_EQ(run.out, "\nrunning 2 tests\ntest pass::first ... ok\ntest pass::second ... ok\n" +
                         summary("ok", 2, 0, 0, 7));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A short backtrace of an optimised suite names the test's own frames, even a function
// with internal linkage that nothing exports, starting below the abort machinery; frames
// without a name are shown by their place rather than dropped.
TEST(FaultSuite, ShortBacktraceNamesTheTestsOwnFrames) {
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--exact", "abort::in_helper"},
                                        {{"TESTRUN_BACKTRACE", "1"}});
  const std::string head =
      "\nrunning 1 test\ntest abort::in_helper ... FAILED\n\nfailures:\n\n"
      "---- abort::in_helper stdout ----\n\n"
      "thread 'abort::in_helper' (TID) panicked at selftests/faults/fault_suite.cpp:56:22:\n"
      "boom\nstack backtrace:\n   0: (anonymous namespace)::helper_that_aborts()\n";
  const std::string tail =
      "note: Some details are omitted, run with `TESTRUN_BACKTRACE=full` for a verbose "
      "backtrace.\n\n\nfailures:\n    abort::in_helper\n" +
      summary("FAILED", 0, 1, 0, 8);
  ASSERT_TRUE(run.out.starts_with(head)) << run.out;
  ASSERT_TRUE(run.out.ends_with(tail)) << run.out;
  const std::string frames =
      run.out.substr(head.size(), run.out.size() - head.size() - tail.size());
  static const std::regex frame_lines("(   *[0-9]+: [^\n]+\n)*");
  EXPECT_TRUE(std::regex_match(frames, frame_lines)) << frames;
  EXPECT_NE(frames.find(": testrun::(anonymous namespace)::worker_entry(void*)\n"),
            std::string::npos)
      << frames;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

// A body that returns a failure text has its reason shown in every report.
class ReturnedFailure : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(ReturnedFailure, ShowsTheReason) {
  expect_whole_text(FAULT_SUITE_PATH, GetParam());
}

const std::string RETURNED_OUTPUT =
    "before returning\n\nthe test returned a failure:\nthe widget count was 3, expected 4\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, ReturnedFailure,
    ::testing::Values(
        WholeTextCase{"pretty",
                      {"--test-threads=1", "returns::"},
                      {},
                      "\nrunning 1 test\ntest returns::failure_text ... FAILED\n\nfailures:\n\n"
                      "---- returns::failure_text stdout ----\n" +
                          RETURNED_OUTPUT + "\n\nfailures:\n    returns::failure_text\n" +
                          summary("FAILED", 0, 1, 0, 8),
                      "",
                      101},
        WholeTextCase{"json",
                      {"--test-threads=1", Z, "--format", "json", "returns::"},
                      UNLOCKED,
                      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
                      "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
                      "\"returns::failure_text\" }\n"
                      "{ \"type\": \"test\", \"name\": \"returns::failure_text\", \"event\": "
                      "\"failed\", \"stdout\": \"before returning\\n\\nthe test returned a "
                      "failure:\\nthe widget count was 3, expected 4\\n\" }\n"
                      "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": "
                      "1, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 8, \"exec_time\": # "
                      "}\n",
                      "",
                      101,
                      Shape::JsonLines}),
    CaseName());

}  // namespace
}  // namespace e2e

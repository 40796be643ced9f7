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

// Registered tests of the fault suite less the selected ones.
int filtered_out(int selected) {
  return 18 - selected;
}

// What ends the test process, as the completed report, standard error and the status show
// it.
struct FaultCase {
  std::string name;  // the test, run alone
  std::string message;
  std::string err;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

std::string test_name_param(const std::string& test) {
  std::string name;
  for (const char ch : test)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class FaultEnds : public ::testing::TestWithParam<FaultCase> {};

// The test that ended the process is reported failed with the cause; the report is
// whole and the run fails.
TEST_P(FaultEnds, TheReportIsCompletedWithTheCause) {
  const FaultCase& c = GetParam();
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "--exact", c.name});
  EXPECT_EQ(run.out, one_test_head(c.name) + "FAILED\n\nfailures:\n\n---- " + c.name +
                         " stdout ----\nnote: " + c.message + "\n\nfailures:\n    " + c.name +
                         "\n" + summary("FAILED", 0, 1, 0, filtered_out(1)));
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, 101);
}

const std::string SEGV_END = "the test process ended by signal 11 (SIGSEGV)";

// Where a test of the suite stands, as a crash's note names it.
std::string in_suite(int line) {
  return " at selftests/faults/fault_suite.cpp:" + std::to_string(line) + ":4";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultEnds,
    ::testing::Values(
        // A signal the test sends itself is not swallowed by the overflow handler.
        FaultCase{"signal::raise_segv", SEGV_END + " while this test ran" + in_suite(164),
                  "error: " + SEGV_END + "\n"},
        FaultCase{"signal::kill_segv", SEGV_END + " while this test ran" + in_suite(160),
                  "error: " + SEGV_END + "\n"},
        // Frames larger than a page skip the guard page; still named an overflow.
        FaultCase{"stack::big_frames", SEGV_END + " while this test ran" + in_suite(168),
                  "\nthread 'stack::big_frames' (TID) has overflowed its stack\nerror: " +
                      SEGV_END + "\n"},
        // exit() from a test is a fault whatever status it asks for.
        FaultCase{"exit::status_zero", "the test called exit(0)",
                  "\nerror: test 'exit::status_zero' called exit(0) while the run was in "
                  "progress; a test must not end the process\n"},
        FaultCase{"exit::status_three", "the test called exit(3)",
                  "\nerror: test 'exit::status_three' called exit(3) while the run was in "
                  "progress; a test must not end the process\n"}),
    [](const ::testing::TestParamInfo<FaultCase>& param_info) {
      return test_name_param(param_info.param.name);
    });

// The passing tests around the faults end the process normally.
TEST(FaultSuite, PassingTestsEndNormally) {
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"});
  EXPECT_EQ(run.out, "\nrunning 2 tests\ntest pass::first ... ok\ntest pass::second ... ok\n" +
                         summary("ok", 2, 0, 0, filtered_out(2)));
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
      "thread 'abort::in_helper' (TID) panicked at selftests/faults/fault_suite.cpp:62:22:\n"
      "boom\nstack backtrace:\n   0: (anonymous namespace)::helper_that_aborts()\n";
  const std::string tail =
      "note: Some details are omitted, run with `TESTRUN_BACKTRACE=full` for a verbose "
      "backtrace.\n\n\nfailures:\n    abort::in_helper\n" +
      summary("FAILED", 0, 1, 0, filtered_out(1));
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
                          summary("FAILED", 0, 1, 0, filtered_out(1)),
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
                      "1, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 17, \"exec_time\": # "
                      "}\n",
                      "",
                      101,
                      Shape::JsonLines}),
    CaseName());

}  // namespace
}  // namespace e2e

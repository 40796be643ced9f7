// Failures on threads that no running test owns (a plain std::thread, a helper thread
// whose test has ended): written to standard error with their position, never blamed on
// a test and never ending the process, and the run fails for them, supervised or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

constexpr int SUITE_TESTS = 10;
const std::string SOURCE = "selftests/faults/unowned_thread_suite.cpp";
const std::string NOTE = "note: no running test owns this thread, so the run fails for it\n";

struct UnownedCase {
  std::string name;
  int failures;
  std::string err;
};

void PrintTo(const UnownedCase& c, std::ostream* os) {
  *os << c.name;
}

// "\nthread '<unnamed>' (TID) {what} at {line}:{column}:\n{message}\n" and the note.
std::string failure(const std::string& what, int line, int column, const std::string& message) {
  return "\nthread '<unnamed>' (TID) " + what + " at " + SOURCE + ":" + std::to_string(line) + ":" +
         std::to_string(column) + ":\n" + message + "\n" + NOTE;
}

// Both tests of the pair pass: the one that started the thread had ended, the one that
// ran while it failed had nothing to do with it.
std::string report(const std::string& pair, int failures) {
  return "\nrunning 2 tests\ntest " + pair + "::a_starts ... ok\ntest " + pair +
         "::b_waits ... ok\n\nfailed on threads no test owns: " + std::to_string(failures) +
         " (written to standard error)\n" + summary("FAILED", 2, 0, 0, SUITE_TESTS - 2);
}

class UnownedThread : public ::testing::TestWithParam<UnownedCase> {};

TEST_P(UnownedThread, FailsTheRunAndNoTest) {
  const UnownedCase& c = GetParam();
  for (const std::string supervision : {"0", "1"}) {
    const SuiteRun run =
        run_suite_binary(UNOWNED_THREAD_SUITE_PATH, {"--test-threads=1", c.name + "::"},
                         {{"TESTRUN_NO_SUPERVISION", supervision}});
    EXPECT_EQ(run.out, report(c.name, c.failures)) << "no supervision: " << supervision;
    EXPECT_EQ(run.err, c.err) << "no supervision: " << supervision;
    EXPECT_EQ(run.status, 101) << "no supervision: " << supervision;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, UnownedThread,
    ::testing::Values(
        // A check goes on as in a test: both fail.
        UnownedCase{
            "plain_check", 2,
            failure("check failed", 56, 5, "CHECK(one() == 2) failed\n  left:  1\n  right: 2") +
                failure("check failed", 57, 5, "CHECK(one() == 3) failed\n  left:  1\n  right: 3")},
        // A fatal check ends the thread alone.
        UnownedCase{
            "plain_require", 1,
            failure("panicked", 69, 5, "REQUIRE(one() == 2) failed\n  left:  1\n  right: 2")},
        UnownedCase{
            "helper_check", 1,
            failure("check failed", 82, 5, "CHECK(one() == 2) failed\n  left:  1\n  right: 2")},
        UnownedCase{
            "helper_require", 1,
            failure("panicked", 94, 5, "REQUIRE(one() == 2) failed\n  left:  1\n  right: 2")},
        // An escaping exception is placed at the test that started the thread.
        UnownedCase{"helper_throws", 1, failure("panicked", 103, 6, "late")}),
    [](const ::testing::TestParamInfo<UnownedCase>& param_info) { return param_info.param.name; });

// The machine-readable reports say the run failed too, and why.
TEST(UnownedThreadReports, DocumentsFail) {
  const ScratchDir reports;
  const std::string xml = reports.path() + "/report.xml";
  const std::string json = reports.path() + "/events.json";
  const SuiteRun run = run_suite_binary(
      UNOWNED_THREAD_SUITE_PATH, {"--test-threads=1", "helper_check::"},
      {{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_JUNIT_FILE", xml}, {"TESTRUN_JSON_FILE", json}});
  EXPECT_EQ(run.status, 101);
  const std::vector<std::string> events = lines_of(mask_varying(read_file(json)));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(),
            "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 2, \"failed\": 0, "
            "\"unowned_failures\": 1, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 8, "
            "\"exec_time\": # }\n");
  EXPECT_NE(read_file(xml).find("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"1\" "
                                "failures=\"0\" tests=\"2\" skipped=\"0\" >"),
            std::string::npos)
      << read_file(xml);
}

}  // namespace
}  // namespace e2e

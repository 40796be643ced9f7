// TESTRUN_KILL_AFTER needs the supervisor, which kills the test process: a run without
// one says so once instead of ignoring the limit in silence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

// Runs the fault suite binary with different environment settings and arguments, and compares its
// output, error text and exit status with exact expected values. Each row of the table at the end
// goes through the one test body as a separate run. Only the first row expects the warning:
// supervision is off, a limit is set and tests run. Every other row takes away one of these three
// conditions.
const std::string WARNING =
    "warning: `TESTRUN_KILL_AFTER` needs a supervised run; no test will be killed\n";
const std::string PASSED =
    "\nrunning 2 tests\ntest pass::first ... ok\ntest pass::second ... ok\n\ntest result: ok. "
    "2 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; finished in #.##s\n\n";
const std::string LISTED = "pass::first: test\npass::second: test\n\n2 tests, 0 benchmarks\n";
// With no test selected all 18 are filtered out, which matches the 2 run plus 16 filtered out in
// PASSED.
const std::string NOTHING_RUN =
    "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 18 "
    "filtered out; finished in #.##s\n\n";

struct KillAfterCase {
  const char* name;
  Settings settings;
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

// GoogleTest finds this overload through the namespace of the type, so a failure shows the case
// name instead of a dump of the object.
void PrintTo(const KillAfterCase& c, std::ostream* os) {
  *os << c.name;
}

class KillAfterWithoutSupervision : public ::testing::TestWithParam<KillAfterCase> {};

TEST_P(KillAfterWithoutSupervision, WarnsOnceOnlyWhenTestsRunUnguarded) {
  const KillAfterCase& c = GetParam();
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, c.args, c.settings);
  EXPECT_EQ(run.out, c.out);
  // Comparing the whole text also catches a warning printed twice.
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, 0);
}

// One thread keeps first before second, the order PASSED spells out.
const std::vector<std::string> PASSING{"--test-threads=1", "pass::"};

// The row with TESTRUN_NO_SUPERVISION at 0 expects no warning: setting the variable is not enough
// to turn supervision off.
INSTANTIATE_TEST_SUITE_P(
    Cases, KillAfterWithoutSupervision,
    ::testing::Values(
        KillAfterCase{"unsupervised",
                      {{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_KILL_AFTER", "5"}},
                      PASSING,
                      PASSED,
                      WARNING},
        KillAfterCase{"supervised", {{"TESTRUN_KILL_AFTER", "5"}}, PASSING, PASSED, ""},
        KillAfterCase{"supervision_setting_zero",
                      {{"TESTRUN_NO_SUPERVISION", "0"}, {"TESTRUN_KILL_AFTER", "5"}},
                      PASSING,
                      PASSED,
                      ""},
        KillAfterCase{
            "unsupervised_without_limit", {{"TESTRUN_NO_SUPERVISION", "1"}}, PASSING, PASSED, ""},
        // No test runs: there is nothing the limit could apply to.
        KillAfterCase{"listing",
                      {{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_KILL_AFTER", "5"}},
                      {"--list", "pass::"},
                      LISTED,
                      ""},
        KillAfterCase{"nothing_selected",
                      {{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_KILL_AFTER", "5"}},
                      {"--exact", "no_test_has_this_name"},
                      NOTHING_RUN,
                      ""}),
    [](const ::testing::TestParamInfo<KillAfterCase>& param_info) {
      // The name becomes part of the test's name, so it must be unique and hold only letters,
      // digits and underscores.
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace e2e

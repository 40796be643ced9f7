// CHECK_THAT and CHECK_THROWS_MATCHES (selftests/authoring/matchers_suite.cpp) holding and
// failing on two threads, supervised and not: whole outputs compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/parallel_report.hpp"
#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

// What follows the result lines: the failing test's output, with context and section.
const std::string REST =
    "\n"
    "failures:\n"
    "\n"
    "---- matchers::fail stdout ----\n"
    "\n"
    "thread 'matchers::fail' (TID) check failed at selftests/authoring/matchers_suite.cpp:53:3:\n"
    "CHECK_THAT(name, contains(\"word\")) failed\n"
    "  value: \"hello world\"\n"
    "  expected: contains \"word\"\n"
    "  the name is 11 bytes\n"
    "\n"
    "thread 'matchers::fail' (TID) check failed at selftests/authoring/matchers_suite.cpp:54:3:\n"
    "CHECK_THAT(numbers, each(IsEven{}) || is_empty()) failed\n"
    "  value: [2, 3]\n"
    "  expected: each element is even or is empty\n"
    "  the name is 11 bytes\n"
    "\n"
    "thread 'matchers::fail' (TID) check failed at selftests/authoring/matchers_suite.cpp:57:5:\n"
    "CHECK_THAT(name, !matches(\"(\")) failed\n"
    "  value: \"hello world\"\n"
    "  expected: not matches \"(\"\n"
    "  but the matcher threw an exception of type std::invalid_argument: \"(\" is not a regular "
    "expression: a parenthesis without its partner\n"
    "  in section \"in a section\"\n"
    "  the name is 11 bytes\n"
    "  numbers.size() := 2\n"
    "\n"
    "thread 'matchers::fail' (TID) check failed at selftests/authoring/matchers_suite.cpp:59:3:\n"
    "CHECK_THROWS_MATCHES(parse_digit(\"7\"), std::invalid_argument, \"bad digit\") failed\n"
    "  expected an exception of type std::invalid_argument whose message contains \"bad digit\"\n"
    "  but nothing was thrown\n"
    "  the name is 11 bytes\n"
    "\n"
    "thread 'matchers::fail' (TID) check failed at selftests/authoring/matchers_suite.cpp:60:3:\n"
    "CHECK_THROWS_MATCHES(checked(12), std::invalid_argument, \"too big\") failed\n"
    "  expected an exception of type std::invalid_argument whose message contains \"too big\"\n"
    "  but got an exception of type std::out_of_range: too big\n"
    "  the name is 11 bytes\n"
    "\n"
    "thread 'matchers::fail' (TID) check failed at selftests/authoring/matchers_suite.cpp:61:3:\n"
    "CHECK_THROWS_MATCHES(parse_digit(\"x\"), std::invalid_argument, starts_with(\"digit\")) "
    "failed\n"
    "  expected an exception of type std::invalid_argument whose message starts with \"digit\"\n"
    "  but its message is \"bad digit 'x'\"\n"
    "  the name is 11 bytes\n"
    "\n"
    "thread 'matchers::fail' (TID) panicked at selftests/authoring/matchers_suite.cpp:62:3:\n"
    "REQUIRE_THAT(1.0 / 3, near(0.5)) failed\n"
    "  value: 0.3333333333333333\n"
    "  expected: is near approx(0.5)\n"
    "  the name is 11 bytes\n"
    "note: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n"
    "\n"
    "\n"
    "failures:\n"
    "    matchers::fail\n"
    "\n"
    "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
    "#.##s\n"
    "\n";

// The parameter decides supervision: true runs the suite with no extra settings, false sets
// TESTRUN_NO_SUPERVISION. Both must give the same output and status, so the expectations never
// branch on it.
class MatchersRun : public ::testing::TestWithParam<bool> {};

// With two threads, matchers::hold and matchers::fail may finish in either order, so the output
// can't be compared as one string. It is cut into three parts and only the result lines are
// sorted. The rest keeps its order because just one test fails and prints there.
TEST_P(MatchersRun, HoldAndFailOnTwoThreads) {
  Settings settings;
  if (!GetParam())
    settings = {{"TESTRUN_NO_SUPERVISION", "1"}};
  const SuiteRun run =
      run_suite_binary(AUTHORING_MATCHERS_SUITE_PATH, {"--test-threads=2"}, settings);
  // The goldens hold (TID) and #.## where thread ids and durations would stand, so this takes
  // run.out, the masked text, and not run.unmasked_out.
  const ParallelReport report = split_parallel_report(run.out);
  EXPECT_EQ(report.head, "\nrunning 2 tests\n");
  // After sorting, "test matchers::fail" comes before "test matchers::hold" ('f' before 'h')
  // whichever thread finished first.
  EXPECT_EQ(sorted(report.result_lines),
            (std::vector<std::string>{"test matchers::fail ... FAILED\n",
                                      "test matchers::hold ... ok\n"}));
  // REST opens with the empty line because the split leaves that line in the last part. It lists
  // six failed CHECKs and then the REQUIRE_THAT that ends the test, yet the summary says 1 failed:
  // it counts tests, not checks.
  EXPECT_EQ(report.rest, REST);
  EXPECT_EQ(run.err, "");
  // A run with a failed test exits with 101; the run of the holding checks below exits with 0.
  EXPECT_EQ(run.status, 101);
}

// The generator names the cases supervised and unsupervised; without it gtest would number them 0
// and 1. Names must be unique within the instantiation.
INSTANTIATE_TEST_SUITE_P(Supervision, MatchersRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "supervised" : "unsupervised";
                         });

// The holding checks alone pass the run.
TEST(MatchersRun, HoldingChecksPass) {
  // The filter leaves a single test, so there is one result line, its place is fixed and the
  // output can be compared whole, without the split.
  const SuiteRun run =
      run_suite_binary(AUTHORING_MATCHERS_SUITE_PATH, {"--test-threads=2", "matchers::hold"});
  // Of the suite's two tests one passes and matchers::fail is counted as filtered out.
  EXPECT_EQ(run.out,
            "\nrunning 1 test\ntest matchers::hold ... ok\n\ntest result: ok. 1 passed; 0 failed; "
            "0 ignored; 0 measured; 1 filtered out; finished in #.##s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace e2e

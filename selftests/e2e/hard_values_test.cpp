// Failing checks of values that are hard to print: a range whose element is itself is
// printed down to a depth and cut there, volatile values are printed through a copy, and
// the run goes on to the next test.
#include <gtest/gtest.h>

#include <string>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

TEST(HardValues, FailNormallyAndTheRunGoesOn) {
  const std::string source = "selftests/faults/hard_values_suite.cpp";
  const std::string nested = std::string(10, '[') + "..." + std::string(10, ']');
  const SuiteRun run = run_suite_binary(HARD_VALUES_SUITE_PATH, {"--test-threads=1"});
  EXPECT_EQ(run.out,
            "\nrunning 3 tests\n"
            "test values::nested_forever ... FAILED\n"
            "test values::volatile ... FAILED\n"
            "test values::z_later_test_runs ... ok\n"
            "\nfailures:\n\n"
            "---- values::nested_forever stdout ----\n"
            "\nthread 'values::nested_forever' (TID) check failed at " +
                source + ":18:3:\nCHECK(SelfRange{} == SelfRange{}) failed\n  left:  " + nested +
                "\n  right: " + nested +
                "\n\nthe test returned a failure:\n1 check failed\n\n"
                "---- values::volatile stdout ----\n"
                "\nthread 'values::volatile' (TID) check failed at " +
                source +
                ":24:3:\nCHECK(v == 4) failed\n  left:  3\n  right: 4\n"
                "\nthread 'values::volatile' (TID) check failed at " +
                source +
                ":25:3:\nCHECK(flag) failed\n"
                "\nthe test returned a failure:\n2 checks failed\n\n"
                "\nfailures:\n    values::nested_forever\n    values::volatile\n" +
                summary("FAILED", 1, 2, 0, 0));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

}  // namespace
}  // namespace e2e

// Sections a hostile user writes (selftests/faults/sections_suite.cpp): names that change
// from pass to pass end at the bound on a body's passes, failed with the reason, and ten
// thousand sections in a loop each run once; the run goes on to the next test.
#include <gtest/gtest.h>

#include <string>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

const std::string SOURCE = "selftests/faults/sections_suite.cpp";

std::string unsettled(const std::string& test, int line, const std::string& section) {
  return "\nthread '" + test + "' (TID) panicked at " + SOURCE + ":" + std::to_string(line) +
         ":6:\nthe body ran 100000 times, the most a test's sections may take, and still had "
         "sections to run (the last run was in section \"" +
         section + "\"): a section must have the same name in every run\n";
}

TEST(SectionsBound, RenamedSectionsEndFailedAndALoopRunsEachOnce) {
  std::string failing;
  for (int i = 0; i < 100000; ++i) {
    failing += "\nthread 'sections::renamed_and_failing' (TID) panicked at " + SOURCE +
               ":55:5:\nREQUIRE(g_failing < 0) failed\n  left:  " + std::to_string(i + 1) +
               "\n  right: 0\n  in section \"try " + std::to_string(i) + "\"\n";
    if (i == 0)
      failing +=
          "note: run with `TESTRUN_BACKTRACE=1` environment variable to display a "
          "backtrace\n";
  }
  const SuiteRun run = run_suite_binary(SECTIONS_SUITE_PATH, {"--test-threads=1"});
  EXPECT_EQ(run.out,
            "\nrunning 4 tests\n"
            "test sections::loop_of_ten_thousand ... ok\n"
            "test sections::renamed_and_failing ... FAILED\n"
            "test sections::renamed_by_a_counter ... FAILED\n"
            "test sections::z_later_test_runs ... ok\n"
            "\nfailures:\n\n"
            "---- sections::renamed_and_failing stdout ----\n" +
                failing + unsettled("sections::renamed_and_failing", 53, "try 99999") +
                "\n---- sections::renamed_by_a_counter stdout ----\n" +
                unsettled("sections::renamed_by_a_counter", 46, "step 199998") +
                "\n\nfailures:\n    sections::renamed_and_failing\n"
                "    sections::renamed_by_a_counter\n" +
                summary("FAILED", 2, 2, 0, 0));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

}  // namespace
}  // namespace e2e

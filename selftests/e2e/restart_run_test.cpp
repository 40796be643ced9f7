// A run that goes on after a death in a fresh test process: exactly the culprits fail,
// every other test is reported once, by its own result, and the report stays one report
// in every format; the cap on fresh processes, and 0 for the report that ends at the
// first death.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/options/report_format_names.hpp"
#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

const std::string SEGV = "error: the test process ended by signal 11 (SIGSEGV)\n";
const std::string ABRT = "error: the test process ended by signal 6 (SIGABRT)\n";
const std::string EXIT =
    "\nerror: test 'd::exit' called exit(3) while the run was in progress; a test must not end "
    "the process\n";
const std::string KILL = "error: the test process ended by signal 9 (SIGKILL)\n";

// The deaths, on standard error, in the order they come: on two threads the killed test
// and its bystander are suspects, each run again alone, and the culprit dies once more.
std::string deaths(int threads) {
  return SEGV + ABRT + EXIT + KILL + (threads == 2 ? KILL : "");
}

struct RestartCase {
  std::string format;
  int threads;
  bool reused = false;  // TESTRUN_REUSE_THREADS: the same report, word for word
};

// The golden file's name; reused threads share it.
std::string name_of(const RestartCase& c) {
  return c.format + "_" + std::to_string(c.threads);
}

class GoesOn : public ::testing::TestWithParam<RestartCase> {};

TEST_P(GoesOn, OnlyTheCulpritsFailAndEveryTestIsReportedOnce) {
  const RestartCase& c = GetParam();
  const ScratchDir tmp;
  Settings settings = UNLOCKED;
  settings["TMPDIR"] = tmp.path();
  settings["TESTRUN_MAX_RESTARTS"] = "100";
  settings["TESTRUN_THREADS"] = std::to_string(c.threads);
  if (c.threads == 2)
    settings["RESTART_PAIRS"] = "1";
  if (c.reused)
    settings["TESTRUN_REUSE_THREADS"] = "1";
  expect_whole_text(RESTART_SUITE_PATH, WholeTextCase{"",
                                                      {Z, "--format=" + c.format},
                                                      settings,
                                                      "golden:restart_" + name_of(c) + ".txt",
                                                      deaths(c.threads),
                                                      101,
                                                      c.format == "json"    ? Shape::JsonLines
                                                      : c.format == "junit" ? Shape::XmlDocument
                                                                            : Shape::Text});
  EXPECT_EQ(tmp.entries(), 0u) << "the run left something in TMPDIR";
}

std::vector<RestartCase> restart_cases() {
  std::vector<RestartCase> cases;
  // Every format the command line takes; a new one needs only its golden files.
  for (const testrun::ReportFormatName& format : testrun::REPORT_FORMAT_NAMES) {
    for (const int threads : {1, 2}) {
      for (const bool reused : {false, true})
        cases.push_back({std::string(format.name), threads, reused});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, GoesOn, ::testing::ValuesIn(restart_cases()),
                         [](const ::testing::TestParamInfo<RestartCase>& row) {
                           return name_of(row.param) + (row.param.reused ? "_reused" : "");
                         });

// A shuffled order is the same in every fresh process: the plan is made once.
TEST(GoesOnShuffled, KeepsThePlannedOrder) {
  expect_whole_text(RESTART_SUITE_PATH,
                    WholeTextCase{"",
                                  {Z, "--shuffle-seed=7", "--test-threads=1"},
                                  {{"TESTRUN_EXPERIMENTAL", "1"}, {"TESTRUN_MAX_RESTARTS", "100"}},
                                  "golden:restart_shuffled.txt",
                                  SEGV + KILL + ABRT + EXIT,
                                  101});
}

// Past the cap the tests left are not run, and say why; 0 ends the run at the first death
// as a run without fresh processes always did.
TEST(GoesOnCapped, TestsPastTheCapAreNotRun) {
  expect_whole_text(RESTART_SUITE_PATH, WholeTextCase{"",
                                                      {"--test-threads=1"},
                                                      {{"TESTRUN_MAX_RESTARTS", "2"}},
                                                      "golden:restart_capped.txt",
                                                      SEGV + ABRT + EXIT,
                                                      101});
  expect_whole_text(RESTART_SUITE_PATH, WholeTextCase{"",
                                                      {"--test-threads=1"},
                                                      {{"TESTRUN_MAX_RESTARTS", "0"}},
                                                      "golden:restart_none.txt",
                                                      SEGV,
                                                      101});
}

// A fresh test process that ends before it begins a test would end so again: the run stops
// going on, and the tests left say why, instead of a fresh process dying per restart.
TEST(GoesOnStalled, AFreshProcessThatBeginsNoTestEndsTheRun) {
  expect_whole_text(RESTART_SUITE_PATH,
                    WholeTextCase{"",
                                  {"--test-threads=1"},
                                  {{"TESTRUN_MAX_RESTARTS", "100"}, {"RESTART_FRESH_DIES", "1"}},
                                  "golden:restart_stalled.txt",
                                  SEGV + "error: the test process exited with status 9\n",
                                  101});
}

// Fail-fast stops at the first death as before.
TEST(GoesOnFailFast, StopsAtTheFirstDeath) {
  expect_whole_text(RESTART_SUITE_PATH,
                    WholeTextCase{"",
                                  {Z, "--test-threads=1", "--fail-fast"},
                                  {{"TESTRUN_EXPERIMENTAL", "1"}, {"TESTRUN_MAX_RESTARTS", "100"}},
                                  "golden:restart_none.txt",
                                  SEGV,
                                  101});
}

}  // namespace
}  // namespace e2e

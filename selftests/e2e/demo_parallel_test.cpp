// Runs of the demo suite on several threads, where results come in completion order: the
// result lines are compared as a set, and everything around them exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/parallel_report.hpp"
#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

// The demo shortens the notice to 1.25 s, and the notice says so.
const std::string NOTICE = "test timing::past_the_notice has been running for over 1.25 seconds\n";
const std::string PAST_THE_NOTICE_OK = "test timing::past_the_notice ... ok\n";

// The failures section and summary for failures recorded in `failed_order`, with the
// first-abort note in the block of `note_holder` (which may be a test whose block is not
// shown).
std::string failures_and_summary(const std::vector<std::string>& failed_order,
                                 const std::string& note_holder) {
  std::string text = "\nfailures:\n\n";
  for (const std::string& name : failed_order) {
    if (name == "basics::fails_by_aborting") {
      text += fails_by_aborting_block(note_holder == name);
    } else if (name == "expected::aborts_with_wrong_text") {
      text += aborts_with_wrong_text_block(note_holder == name);
    } else {
      text += DOES_NOT_ABORT_BLOCK;
    }
  }
  return text +
         "\nfailures:\n"
         "    basics::fails_by_aborting\n"
         "    expected::aborts_with_wrong_text\n"
         "    expected::does_not_abort\n" +
         summary("FAILED", 7, 3, 2, 0);
}

std::vector<std::string> failed_names(const std::vector<std::string>& result_lines) {
  std::vector<std::string> names;
  for (const std::string& line : result_lines) {
    if (!line.ends_with(" ... FAILED\n"))
      continue;
    const std::string name = line.substr(5, line.find(' ', 5) - 5);
    names.push_back(name);
  }
  return names;
}

TEST(DemoParallel, DefaultRunReportsEveryTestOnceInCompletionOrder) {
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "one processor: the default run is not parallel";
  }
  const SuiteRun run = run_suite_binary(DEMO_SUITE_PATH, {});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);

  const ParallelReport report = split_parallel_report(run.out);
  EXPECT_EQ(report.head, "\nrunning 12 tests\n");
  EXPECT_EQ(sorted(report.result_lines),
            sorted({
                "test basics::fails_by_aborting ... FAILED\n",
                "test basics::passes ... ok\n",
                "test basics::prints_and_passes ... ok\n",
                "test expected::aborts_as_expected - should panic ... ok\n",
                "test expected::aborts_with_wrong_text - should panic ... FAILED\n",
                "test expected::does_not_abort - should panic ... FAILED\n",
                "test ignored::with_message ... ignored, needs a network\n",
                "test ignored::without_message ... ignored\n",
                "test threads::helper_thread_prints ... ok\n",
                NOTICE,
                PAST_THE_NOTICE_OK,
                "test timing::slower_than_critical ... ok\n",
                "test timing::slower_than_warn ... ok\n",
            }));
  EXPECT_LT(position_of(report.result_lines, NOTICE),
            position_of(report.result_lines, PAST_THE_NOTICE_OK));

  // Output blocks follow completion order; which of the three aborting tests aborted
  // first, and so carries the note, depends on the scheduler.
  const std::vector<std::string> failed = failed_names(report.result_lines);
  EXPECT_THAT(report.rest,
              ::testing::AnyOf(failures_and_summary(failed, "basics::fails_by_aborting"),
                               failures_and_summary(failed, "expected::aborts_with_wrong_text"),
                               failures_and_summary(failed, "expected::aborts_as_expected")));
}

// On reused threads too, where the runner's thread writes the notice while the workers
// report their own results.
class LongRunningNotice : public ::testing::TestWithParam<Settings> {};

TEST_P(LongRunningNotice, StandsBeforeTheTestsResult) {
  const SuiteRun run = run_suite_binary(
      DEMO_SUITE_PATH, {"--test-threads=2", "timing::past", "basics::passes"}, GetParam());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  const ParallelReport report = split_parallel_report(run.out);
  EXPECT_EQ(report.head, "\nrunning 2 tests\n");
  EXPECT_EQ(sorted(report.result_lines),
            sorted({"test basics::passes ... ok\n", NOTICE, PAST_THE_NOTICE_OK}));
  EXPECT_LT(position_of(report.result_lines, NOTICE),
            position_of(report.result_lines, PAST_THE_NOTICE_OK));
  EXPECT_EQ(report.rest, summary("ok", 2, 0, 0, 10));
}

INSTANTIATE_TEST_SUITE_P(Modes, LongRunningNotice,
                         ::testing::Values(Settings{}, Settings{{"TESTRUN_REUSE_THREADS", "1"}},
                                           Settings{{"TESTRUN_REUSE_THREADS", "1"},
                                                    {"TESTRUN_NO_SUPERVISION", "1"}}));

}  // namespace
}  // namespace e2e

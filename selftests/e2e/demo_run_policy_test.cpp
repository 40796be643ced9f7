// Run policies of the demo suite whose output is knowable whole: shuffling, fail-fast,
// capture off and time reporting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

// Checks that options and environment settings which change how tests are run give exactly the
// expected report. Two tables drive one parameterised test: the first covers order, early
// stopping, uncaptured output and a lack of worker threads, the second covers time reporting and
// time limits. Each row goes to `expect_whole_text`, which starts the demo suite and compares both
// output streams and the exit status. The rows avoid results that depend on scheduling, either by
// using one thread or by choosing tests whose outcome is the same however the threads interleave.
class DemoRunPolicy : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(DemoRunPolicy, WritesExactly) {
  // Passes no extra settings, so whatever a row needs, including the one that unlocks experimental
  // options, must stand in the row itself.
  expect_whole_text(DEMO_SUITE_PATH, GetParam());
}

// The order for seed 42 over these five names was worked out apart from the runner.
const std::string SHUFFLED_42 =
    "\nrunning 5 tests (shuffle seed: 42)\n"
    "test basics::passes ... ok\n"
    "test ignored::with_message ... ignored, needs a network\n"
    "test ignored::without_message ... ignored\n"
    "test basics::fails_by_aborting ... FAILED\n"
    "test basics::prints_and_passes ... ok\n"
    "\nfailures:\n\n" +
    fails_by_aborting_block(true) + "\nfailures:\n    basics::fails_by_aborting\n" +
    summary("FAILED", 2, 1, 2, 7);

// Tests that fail-fast keeps from finishing are counted nowhere: with one thread the summary adds
// up to 2 + 1 + 0 + 8 = 11 of 12. That row's block lacks the first-abort note, because
// `expected::aborts_as_expected` aborted earlier and its block is not shown. Without capture, the
// failing test's `a` has no newline and lands just before FAILED, while its `b` goes to standard
// error, and the failures section lists names only. An empty `TESTRUN_NOCAPTURE` still turns
// capture off. The stack size asked for is 2^62 bytes.
const std::vector<WholeTextCase> RUN_POLICIES{
    {"shuffle_seed",
     {Z, "--shuffle-seed", "42", "--test-threads=1", "basics", "ignored"},
     UNLOCKED,
     SHUFFLED_42,
     "",
     101},
    {"shuffle_seed_by_setting",
     {Z, "--test-threads=1", "basics", "ignored"},
     {{"TESTRUN_EXPERIMENTAL", "1"}, {"TESTRUN_SHUFFLE_SEED", "42"}},
     SHUFFLED_42,
     "",
     101},
    // The first failure is the third test; the fourth never starts.
    {"fail_fast_one_thread",
     {Z, "--fail-fast", "--test-threads=1", "basics::passes", "expected"},
     UNLOCKED,
     "\nrunning 4 tests\n"
     "test basics::passes ... ok\n"
     "test expected::aborts_as_expected - should panic ... ok\n"
     "test expected::aborts_with_wrong_text - should panic ... FAILED\n"
     "\nfailures:\n\n" +
         aborts_with_wrong_text_block(false) +
         "\nfailures:\n    expected::aborts_with_wrong_text\n" + summary("FAILED", 2, 1, 0, 8),
     "",
     101},
    // The failing test ends at once while the three slow ones still sleep: none of them
    // may be reported.
    {"fail_fast_several_threads",
     {Z, "--fail-fast", "--test-threads=4", "basics::fails", "timing"},
     UNLOCKED,
     "\nrunning 4 tests\ntest basics::fails_by_aborting ... FAILED\n\nfailures:\n\n" +
         fails_by_aborting_block(true) + "\nfailures:\n    basics::fails_by_aborting\n" +
         summary("FAILED", 0, 1, 0, 8),
     "",
     101},
    {"no_capture",
     {"--no-capture", "--test-threads=1", "basics"},
     {},
     "\nrunning 3 tests\n"
     "test basics::fails_by_aborting ... aFAILED\n"
     "test basics::passes ... ok\n"
     "test basics::prints_and_passes ... to standard output\nok\n"
     "\nfailures:\n\nfailures:\n    basics::fails_by_aborting\n" +
         summary("FAILED", 2, 1, 0, 9),
     "b\nthread 'basics::fails_by_aborting' (TID) panicked at demo/demo_suite.cpp:43:5:\nboom\n" +
         BACKTRACE_NOTE + "to standard error\n",
     101},
    {"no_capture_by_setting",
     {"--test-threads=1", "basics::fails", "basics::prints"},
     {{"TESTRUN_NOCAPTURE", ""}},
     "\nrunning 2 tests\n"
     "test basics::fails_by_aborting ... aFAILED\n"
     "test basics::prints_and_passes ... to standard output\nok\n"
     "\nfailures:\n\nfailures:\n    basics::fails_by_aborting\n" +
         summary("FAILED", 1, 1, 0, 10),
     "b\nthread 'basics::fails_by_aborting' (TID) panicked at demo/demo_suite.cpp:43:5:\nboom\n" +
         BACKTRACE_NOTE + "to standard error\n",
     101},
    // No stack for a worker thread fits in the address space, so the system cannot create
    // one: each test runs on the runner's own thread, one after another, and is reported
    // as usual despite the four threads asked for.
    {"no_worker_thread_available",
     {"--test-threads=4", "basics", "expected", "ignored"},
     {{"TESTRUN_MIN_STACK", "4611686018427387904"}},
     "\nrunning 8 tests\n"
     "test basics::fails_by_aborting ... FAILED\n"
     "test basics::passes ... ok\n"
     "test basics::prints_and_passes ... ok\n"
     "test expected::aborts_as_expected - should panic ... ok\n"
     "test expected::aborts_with_wrong_text - should panic ... FAILED\n"
     "test expected::does_not_abort - should panic ... FAILED\n"
     "test ignored::with_message ... ignored, needs a network\n"
     "test ignored::without_message ... ignored\n"
     "\nfailures:\n\n" +
         fails_by_aborting_block(true) + aborts_with_wrong_text_block(false) +
         DOES_NOT_ABORT_BLOCK +
         "\nfailures:\n"
         "    basics::fails_by_aborting\n"
         "    expected::aborts_with_wrong_text\n"
         "    expected::does_not_abort\n" +
         summary("FAILED", 3, 3, 2, 4),
     "",
     101},
};
// Instantiates the same suite as the Time table below, so the two prefixes have to differ to keep
// the full test names apart.
INSTANTIATE_TEST_SUITE_P(RunPolicy, DemoRunPolicy, ::testing::ValuesIn(RUN_POLICIES), CaseName());

// The report when no time limit is exceeded: three tests pass and the other nine are filtered out.
// The times are masked, since they vary between runs.
const std::string THREE_TIMING_TESTS_PASS =
    "\nrunning 3 tests\n"
    "test timing::past_the_notice ... ok <#.###s>\n"
    "test timing::slower_than_critical ... ok <#.###s>\n"
    "test timing::slower_than_warn ... ok <#.###s>\n" +
    summary("ok", 3, 0, 0, 9);

// `--report-time` only shows times, so slow tests still pass; `--ensure-time` turns a passed
// critical limit into a failure. Exceeding just the warn time does not fail a test, which is why
// `timing::slower_than_warn` stays ok and the summary counts 1 passed and 2 failed. The pretty
// report prints its time-limit heading twice, the second time above the names. The raised-limits
// row replaces `UNLOCKED` with its own settings, so it has to repeat `TESTRUN_EXPERIMENTAL`. The
// last row expects no long-running notice, as it uses a single thread.
const std::vector<WholeTextCase> TIME_REPORTING{
    {"report_time",
     {Z, "--report-time", "--test-threads=1", "timing", "basics::passes"},
     UNLOCKED,
     "\nrunning 4 tests\n"
     "test basics::passes ... ok <#.###s>\n"
     "test timing::past_the_notice ... ok <#.###s>\n"
     "test timing::slower_than_critical ... ok <#.###s>\n"
     "test timing::slower_than_warn ... ok <#.###s>\n" +
         summary("ok", 4, 0, 0, 8),
     "",
     0},
    {"ensure_time",
     {Z, "--ensure-time", "--test-threads=1", "timing"},
     UNLOCKED,
     "\nrunning 3 tests\n"
     "test timing::past_the_notice ... FAILED (time limit exceeded) <#.###s>\n"
     "test timing::slower_than_critical ... FAILED (time limit exceeded) <#.###s>\n"
     "test timing::slower_than_warn ... ok <#.###s>\n"
     "\nfailures (time limit exceeded):\n"
     "\nfailures (time limit exceeded):\n"
     "    timing::past_the_notice\n    timing::slower_than_critical\n" +
         summary("FAILED", 1, 2, 0, 9),
     "",
     101},
    // The terse report has no section of its own for time failures.
    {"ensure_time_terse",
     {Z, "--ensure-time", "-q", "--test-threads=1", "timing"},
     UNLOCKED,
     "\nrunning 3 tests\n"
     "timing::past_the_notice --- FAILED\n"
     "timing::slower_than_critical --- FAILED\n"
     ".\nfailures:\n\nfailures:\n" +
         summary("FAILED", 1, 2, 0, 9),
     "",
     101},
    {"ensure_time_with_raised_limits",
     {Z, "--ensure-time", "--test-threads=1", "timing"},
     {{"TESTRUN_EXPERIMENTAL", "1"}, {"TESTRUN_TIME_INTEGRATION", "2000,3000"}},
     THREE_TIMING_TESTS_PASS,
     "",
     0},
    {"long_running_notice_needs_several_threads",
     {"--test-threads=1", "timing::past_the_notice"},
     {},
     "\nrunning 1 test\ntest timing::past_the_notice ... ok\n" + summary("ok", 1, 0, 0, 11),
     "",
     0},
};
// `ValuesIn` takes the whole table, so a new row becomes a test without any change here; its name
// must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Time, DemoRunPolicy, ::testing::ValuesIn(TIME_REPORTING), CaseName());

}  // namespace
}  // namespace e2e

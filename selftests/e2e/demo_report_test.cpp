// The demo suite's reports and listings in every format, from runs on one thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

// Compares whole reports and listings of the demo suite with stored or spelled-out text. Each
// table row holds arguments, settings, expected output, expected standard error and exit status,
// and `expect_whole_text` does the run and the comparison. The report table feeds three suites,
// which differ only in the extra settings they pass, so one set of expectations holds for every
// threading mode. The listing table reuses the first suite under another instantiation name.
class DemoReport : public ::testing::TestWithParam<WholeTextCase> {};

// Serves both the Formats and the Listing instantiation, so a change here affects reports and
// listings.
TEST_P(DemoReport, WritesExactly) {
  expect_whole_text(DEMO_SUITE_PATH, GetParam());
}

// Entries that begin with `golden:` name a stored file instead of spelling out the text. One
// thread keeps the result order fixed, and `TESTRUN_THREADS` must give the same report as the
// option. In `show_output`, `basics::passes` is listed among the successes but has no output
// block. Its three filters leave 9 of 12 tests out.
const std::vector<WholeTextCase> REPORT_FORMATS{
    {"pretty", {"--test-threads=1"}, {}, "golden:demo_serial_pretty.txt", "", 101},
    {"pretty_one_thread_by_setting",
     {},
     {{"TESTRUN_THREADS", "1"}},
     "golden:demo_serial_pretty.txt",
     "",
     101},
    {"terse", {"-q", "--test-threads=1"}, {}, "golden:demo_serial_terse.txt", "", 101},
    {"json",
     {Z, "--format", "json", "--test-threads=1"},
     UNLOCKED,
     "golden:demo_serial_json.txt",
     "",
     101,
     Shape::JsonLines},
    {"junit",
     {Z, "--format=junit", "--test-threads=1"},
     UNLOCKED,
     "golden:demo_serial_junit.xml",
     "",
     101,
     Shape::XmlDocument},
    {"show_output",
     {"--show-output", "--test-threads=1", "basics::p", "threads"},
     {},
     "\nrunning 3 tests\n"
     "test basics::passes ... ok\n"
     "test basics::prints_and_passes ... ok\n"
     "test threads::helper_thread_prints ... ok\n"
     "\nsuccesses:\n\n"
     "---- basics::prints_and_passes stdout ----\n"
     "to standard output\nto standard error\n\n"
     "---- threads::helper_thread_prints stdout ----\n"
     "before\nfrom a helper thread\nafter\n\n"
     "\nsuccesses:\n"
     "    basics::passes\n    basics::prints_and_passes\n    threads::helper_thread_prints\n" +
         summary("ok", 3, 0, 0, 9),
     "",
     0},
};
INSTANTIATE_TEST_SUITE_P(Formats, DemoReport, ::testing::ValuesIn(REPORT_FORMATS), CaseName());

// Reused worker threads change nothing a report shows (thread ids are masked).
class DemoReportReusedThreads : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(DemoReportReusedThreads, WritesTheSameAsFreshThreads) {
  // The setting comes on top of those in the row, so the expected text needs no second copy.
  expect_whole_text(DEMO_SUITE_PATH, GetParam(), {{"TESTRUN_REUSE_THREADS", "1"}});
}

INSTANTIATE_TEST_SUITE_P(Formats, DemoReportReusedThreads, ::testing::ValuesIn(REPORT_FORMATS),
                         CaseName());

class DemoReportReusedThreadsUnsupervised : public ::testing::TestWithParam<WholeTextCase> {};

// Repeats the reused-thread check with supervision switched off as well; again the report must not
// change.
TEST_P(DemoReportReusedThreadsUnsupervised, WritesTheSameAsFreshThreads) {
  expect_whole_text(DEMO_SUITE_PATH, GetParam(),
                    {{"TESTRUN_REUSE_THREADS", "1"}, {"TESTRUN_NO_SUPERVISION", "1"}});
}

INSTANTIATE_TEST_SUITE_P(Formats, DemoReportReusedThreadsUnsupervised,
                         ::testing::ValuesIn(REPORT_FORMATS), CaseName());

// Filters are substrings, and results keep registry order whatever the order of the filters. With
// `--exact`, `basics` matches nothing, so one test is left. In the skip case, `basics` and
// `ignored` select 3 + 2 tests, and `--skip passes` drops `basics::passes` and
// `basics::prints_and_passes`, leaving 3. An empty listing starts with the count line, without a
// blank line before it.
const std::vector<WholeTextCase> LISTINGS{
    {"pretty", {"--list"}, {}, "golden:demo_list_pretty.txt", "", 0},
    {"terse", {"--list", "-q"}, {}, "golden:demo_list_terse.txt", "", 0},
    {"junit_looks_pretty",
     {"--list", Z, "--format", "junit"},
     UNLOCKED,
     "golden:demo_list_pretty.txt",
     "",
     0},
    {"json",
     {"--list", Z, "--format", "json"},
     UNLOCKED,
     "golden:demo_list_json.txt",
     "",
     0,
     Shape::JsonLines},
    {"ignored_only",
     {"--list", "--ignored"},
     {},
     "ignored::with_message: test\nignored::without_message: test\n\n2 tests, 0 benchmarks\n",
     "",
     0},
    {"filters_keep_registry_order",
     {"--list", "threads", "basics::passes"},
     {},
     "basics::passes: test\nthreads::helper_thread_prints: test\n\n2 tests, 0 benchmarks\n",
     "",
     0},
    {"exact",
     {"--list", "--exact", "basics::passes", "basics"},
     {},
     "basics::passes: test\n\n1 test, 0 benchmarks\n",
     "",
     0},
    {"skip_drops_filter_matches",
     {"--list", "basics", "ignored", "--skip", "passes"},
     {},
     "basics::fails_by_aborting: test\nignored::with_message: test\n"
     "ignored::without_message: test\n\n3 tests, 0 benchmarks\n",
     "",
     0},
    {"case_sensitive_empty", {"--list", "Basics"}, {}, "0 tests, 0 benchmarks\n", "", 0},
    {"shuffle_keeps_registry_order",
     {"--list", Z, "--shuffle-seed", "42", "basics"},
     UNLOCKED,
     "basics::fails_by_aborting: test\nbasics::passes: test\nbasics::prints_and_passes: test\n"
     "\n3 tests, 0 benchmarks\n",
     "",
     0},
};
// The prefix must differ from Formats, because both instantiate `DemoReport` and both tables have
// cases such as `pretty` and `json`.
INSTANTIATE_TEST_SUITE_P(Listing, DemoReport, ::testing::ValuesIn(LISTINGS), CaseName());

}  // namespace
}  // namespace e2e

// Which tests of the demo suite run or are listed, and the refused command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

// Runs the demo suite under different filters and options, with the expected output, error text
// and exit status of each command line held in a table. One parameterised test serves two tables:
// accepted command lines, which end with status 0, and refused ones, which end with 101. The
// constant here is shared by two refusals; its literals join without a newline, so the warning and
// the error are expected on one line.
const std::string LOGFILE_IO_ERROR =
    "warning: `--logfile` is deprecated"
    "error: io error when listing tests: No such file or directory (os error 2, kind: not "
    "found) at \"/nonexistent-e2e/log.txt\"\n";

class DemoSelection : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(DemoSelection, WritesExactly) {
  expect_whole_text(DEMO_SUITE_PATH, GetParam());
}

// In each summary built here the passed and filtered-out counts add up to the suite's 12 tests. In
// the skip case `basics` selects a group, the --skip words drop the names containing `fails` or
// `prints`, and basics::passes is left: 1 passed, 11 filtered out. Under --exact `basics` equals
// no full name and so adds nothing.
const std::vector<WholeTextCase> SELECTIONS{
    {"ignored_only_run",
     {"--ignored", "--test-threads=1"},
     {},
     "\nrunning 2 tests\ntest ignored::with_message ... ok\ntest ignored::without_message ... "
     "ok\n" +
         summary("ok", 2, 0, 0, 10),
     "",
     0},
    {"include_ignored_runs_them",
     {"--include-ignored", "--test-threads=1", "ignored", "basics::passes"},
     {},
     "\nrunning 3 tests\ntest basics::passes ... ok\ntest ignored::with_message ... ok\n"
     "test ignored::without_message ... ok\n" +
         summary("ok", 3, 0, 0, 9),
     "",
     0},
    {"several_filters_keep_registry_order",
     {"--test-threads=1", "threads", "basics::passes"},
     {},
     "\nrunning 2 tests\ntest basics::passes ... ok\ntest threads::helper_thread_prints ... ok\n" +
         summary("ok", 2, 0, 0, 10),
     "",
     0},
    {"skip",
     {"--test-threads=1", "basics", "--skip", "fails", "--skip", "prints"},
     {},
     "\nrunning 1 test\ntest basics::passes ... ok\n" + summary("ok", 1, 0, 0, 11),
     "",
     0},
    {"exact",
     {"--test-threads=1", "--exact", "basics::passes", "basics"},
     {},
     "\nrunning 1 test\ntest basics::passes ... ok\n" + summary("ok", 1, 0, 0, 11),
     "",
     0},
    {"nothing_selected",
     {"--test-threads=1", "Basics"},
     {},
     "\nrunning 0 tests\n" + summary("ok", 0, 0, 0, 12),
     "",
     0},
    {"bench_without_test_ignores_all", {"--bench"}, {}, "golden:demo_bench.txt", "", 0},
};
INSTANTIATE_TEST_SUITE_P(Selection, DemoSelection, ::testing::ValuesIn(SELECTIONS), CaseName());

// Standard output must stay empty here, so the error has to come before even the `running` line.
const std::vector<WholeTextCase> REFUSALS{
    {"option_error",
     {"--color=bad"},
     {},
     "",
     "error: argument for --color must be auto, always, or never (was bad)\n",
     101},
    // The deprecation warning only follows accepted options.
    {"option_error_before_logfile_warning",
     {"--logfile", "/nonexistent-e2e/log.txt", "--color=bad"},
     {},
     "",
     "error: argument for --color must be auto, always, or never (was bad)\n",
     101},
    {"logfile_in_missing_directory",
     {"--logfile", "/nonexistent-e2e/log.txt"},
     {},
     "",
     LOGFILE_IO_ERROR,
     101},
    {"logfile_in_missing_directory_listing",
     {"--list", "--logfile", "/nonexistent-e2e/log.txt"},
     {},
     "",
     LOGFILE_IO_ERROR,
     101},
};
// A prefix of its own keeps these cases apart from the Selection ones on the same fixture.
INSTANTIATE_TEST_SUITE_P(Refused, DemoSelection, ::testing::ValuesIn(REFUSALS), CaseName());

}  // namespace
}  // namespace e2e

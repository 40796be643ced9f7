// Output that cannot be written: a standard output that fails, and the log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/support/golden_file.hpp"
#include "selftests/support/unwritable_stdout.hpp"

namespace e2e {
namespace {

using selftest::UnwritableStdout;

// Checks how the demo suite ends when its report cannot be written, and what `--logfile` leaves on
// disk. The first suite starts the binary with a standard output that refuses writes and compares
// the error text and exit code for listings and runs alike. The log tests use a fixture with a
// fresh temporary directory, pass a path inside it to the child and read the file once the child
// has ended. Some of them plant an old log first, to prove that it is replaced.
struct DeadOutputCase {
  std::string name;
  UnwritableStdout how;
  std::vector<std::string> args;
  // The complete standard error, so any extra diagnostic fails the case.
  std::string err;
};

void PrintTo(const DeadOutputCase& c, std::ostream* os) {
  *os << c.name;
}

// Error 32 is EPIPE on Linux. Runs expect the same words as listings, including "when listing
// tests".
const std::string BROKEN_PIPE =
    "error: io error when listing tests: Broken pipe (os error 32, kind: broken pipe)\n";
// Error 28 is ENOSPC, which a full device reports on write.
const std::string NO_SPACE =
    "error: io error when listing tests: No space left on device (os error 28, kind: storage "
    "full)\n";

class DemoDeadOutput : public ::testing::TestWithParam<DeadOutputCase> {};

TEST_P(DemoDeadOutput, EndsWithTheIoError) {
  const DeadOutputCase& c = GetParam();
  // The experimental setting is given to every case, although only the JSON and JUnit ones pass
  // `-Zunstable-options`.
  const selftest::ChildResult run = selftest::run_child_with_unwritable_stdout(
      DEMO_SUITE_PATH, c.args, clean_environment({{"TESTRUN_EXPERIMENTAL", "1"}}), c.how);
  EXPECT_EQ(run.err, c.err);
  // Writing to a closed pipe raises SIGPIPE, whose default action kills the process. Zero here
  // shows that the suite reached its own error exit instead.
  EXPECT_EQ(run.term_signal, 0);
  EXPECT_EQ(run.exit_code, 101);
}

// Both kinds of failure are tried on a listing and on a pretty run; JSON and JUnit are each tried
// with one of them.
INSTANTIATE_TEST_SUITE_P(
    Demo, DemoDeadOutput,
    ::testing::Values(
        DeadOutputCase{"list_closed_pipe", UnwritableStdout::ClosedPipe, {"--list"}, BROKEN_PIPE},
        DeadOutputCase{"list_full_device", UnwritableStdout::FullDevice, {"--list"}, NO_SPACE},
        DeadOutputCase{"run_closed_pipe", UnwritableStdout::ClosedPipe, {"basics"}, BROKEN_PIPE},
        DeadOutputCase{"run_full_device", UnwritableStdout::FullDevice, {"basics"}, NO_SPACE},
        DeadOutputCase{"json_run_closed_pipe",
                       UnwritableStdout::ClosedPipe,
                       {"-Zunstable-options", "--format=json", "basics"},
                       BROKEN_PIPE},
        DeadOutputCase{"junit_run_full_device",
                       UnwritableStdout::FullDevice,
                       {"-Zunstable-options", "--format=junit", "basics"},
                       NO_SPACE}),
    CaseName());

// Has no newline at its end, so whatever is written next to standard error follows on the same
// line.
const std::string LOGFILE_WARNING = "warning: `--logfile` is deprecated";

class DemoLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` edits the template in place, hence a named, writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "e2e-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string log_path() const { return (dir_ / "run.log").string(); }

  // A log left over from an earlier run, longer than any new one.
  void leave_stale_log() const {
    // The stream closes when this method returns, so the old text is on disk before the child
    // starts.
    std::ofstream stale(log_path(), std::ios::binary);
    // A hundred lines of 29 bytes make 2900 bytes. A run that overwrote the file without
    // truncating it would leave a visible tail.
    for (int i = 0; i < 100; ++i)
      stale << "stale line of an earlier run\n";
  }

  std::filesystem::path dir_;
};

// The log file must not take the place of a closed standard output: the report is not
// written into the log, and the run ends with the I/O error of the closed output.
TEST_F(DemoLogFile, ClosedStandardOutputIsNeverTheLog) {
  // POSIX `open` returns the lowest free descriptor. With standard output closed, the log could be
  // given descriptor 1 and then receive the report.
  const selftest::ChildResult run = selftest::run_child_with_unwritable_stdout(
      DEMO_SUITE_PATH, {"--test-threads=1", "--logfile", log_path(), "basics::passes"},
      clean_environment(), UnwritableStdout::Closed);
  EXPECT_EQ(run.err, LOGFILE_WARNING +
                         "error: io error when listing tests: Bad file descriptor (os error 9, "
                         "kind: bad file descriptor)\n");
  EXPECT_EQ(run.exit_code, 101);
  // An empty log shows that neither report text nor a result line got into it.
  EXPECT_EQ(read_file(log_path()), "");
}

TEST_F(DemoLogFile, RunLogHoldsOneLinePerResultBesideTheReport) {
  const SuiteRun run =
      run_suite_binary(DEMO_SUITE_PATH, {"--logfile", log_path(), "--test-threads=1"});
  EXPECT_GOLDEN(run.out, "demo_serial_pretty.txt");
  EXPECT_EQ(run.err, LOGFILE_WARNING);
  EXPECT_EQ(run.status, 101);
  // Each entry is the outcome, then the test name. A failure reason stands between them and may
  // span lines, so the name `expected::aborts_with_wrong_text` only appears at the end of its
  // third line.
  EXPECT_EQ(read_file(log_path()),
            "failed basics::fails_by_aborting\n"
            "ok basics::passes\n"
            "ok basics::prints_and_passes\n"
            "ok expected::aborts_as_expected\n"
            "failed: panic did not contain expected string\n"
            "      panic message: \"haystack\"\n"
            " expected substring: \"needle\" expected::aborts_with_wrong_text\n"
            "failed: test did not panic as expected at demo/demo_suite.cpp:62:4 "
            "expected::does_not_abort\n"
            "ignored: needs a network ignored::with_message\n"
            "ignored ignored::without_message\n"
            "ok threads::helper_thread_prints\n"
            "ok timing::past_the_notice\n"
            "ok timing::slower_than_critical\n"
            "ok timing::slower_than_warn\n");
}

TEST_F(DemoLogFile, TimedRunReplacesAnEarlierLog) {
  leave_stale_log();
  // `timing::slower_than_critical` fails here for its duration alone, which is enough for status
  // 101.
  const SuiteRun run =
      run_suite_binary(DEMO_SUITE_PATH,
                       {"-Zunstable-options", "--ensure-time", "--logfile", log_path(),
                        "--test-threads=1", "basics::passes", "timing::slower_than_critical"},
                       {{"TESTRUN_EXPERIMENTAL", "1"}});
  EXPECT_EQ(run.err, LOGFILE_WARNING);
  EXPECT_EQ(run.status, 101);
  // Measured times differ from run to run, so they are masked before the comparison.
  EXPECT_EQ(mask_varying(read_file(log_path())),
            "ok basics::passes <#.###s>\n"
            "failed (time limit exceeded) timing::slower_than_critical <#.###s>\n");
}

TEST_F(DemoLogFile, ListingLogsKindAndNameWhateverTheFormat) {
  leave_stale_log();
  const SuiteRun run =
      run_suite_binary(DEMO_SUITE_PATH, {"--list", "-q", "--logfile", log_path(), "basics"});
  // The terse listing has no closing count line.
  EXPECT_EQ(run.out,
            "basics::fails_by_aborting: test\nbasics::passes: test\n"
            "basics::prints_and_passes: test\n");
  EXPECT_EQ(run.err, LOGFILE_WARNING);
  EXPECT_EQ(run.status, 0);
  // The log puts the kind before the name, the reverse of the listing on standard output.
  EXPECT_EQ(
      read_file(log_path()),
      "test basics::fails_by_aborting\ntest basics::passes\ntest basics::prints_and_passes\n");
}

}  // namespace
}  // namespace e2e

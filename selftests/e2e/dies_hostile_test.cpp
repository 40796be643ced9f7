// Death checks tried as a hostile statement or a hostile neighbour would (the suite of
// selftests/faults/dies_suite.cpp): a statement that ends only its thread, one that sets
// limits and returns, a neighbour that forges the child's report, a check whose test the
// frame ends. Each run has a TMPDIR of its own, which must be empty afterwards, and
// leaves no process behind; CHECK_DIES_WITH holds and fails in the same suite.
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/parallel_report.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/golden_file.hpp"
#include "selftests/support/process_table.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int DIES_TESTS = 16;

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Processes still alive (not zombies) whose environment names `folder` as TMPDIR: what a
// run with that folder started and left.
std::vector<pid_t> processes_using(const std::string& folder) {
  std::vector<pid_t> found;
  const std::string wanted = std::string("TMPDIR=") + folder + '\0';
  for (const selftest::ProcessEntry& entry : selftest::process_table()) {
    if (entry.state == 'Z')
      continue;
    const std::string environ = '\0' + text_of("/proc/" + std::to_string(entry.pid) + "/environ");
    if (environ.find('\0' + wanted) != std::string::npos)
      found.push_back(entry.pid);
  }
  return found;
}

// Runs the suite with a TMPDIR of its own and checks that the run left nothing there and
// no process behind.
SuiteRun run_in_scratch(const std::vector<std::string>& args, Settings settings = {}) {
  ScratchDir scratch;
  settings["TMPDIR"] = scratch.path();
  SuiteRun run = run_suite_binary(DIES_SUITE_PATH, args, settings);
  EXPECT_EQ(scratch.names(), std::vector<std::string>{});
  std::vector<pid_t> left = processes_using(scratch.path());
  for (int i = 0; i < 100 && !left.empty(); ++i) {  // a killed group may take a moment
    std::this_thread::sleep_for(10ms);
    left = processes_using(scratch.path());
  }
  EXPECT_EQ(left, std::vector<pid_t>{});
  return run;
}

class DiesHostile : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(DiesHostile, WritesExactlyAndLeavesNothing) {
  const WholeTextCase& c = GetParam();
  const SuiteRun run = run_in_scratch(c.args, c.settings);
  EXPECT_GOLDEN(run.out, c.out.substr(7));
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

const Settings UNSUPERVISED{{"TESTRUN_NO_SUPERVISION", "1"}};

const std::vector<WholeTextCase> CASES{
    // A thread's end inside the statement (pthread_exit, a cancellation, REQUIRE_DIES, an
    // unwinding the statement catches so that the runtime aborts) is no death.
    {"thread_ends", {"--test-threads=1", "thread::"}, {}, "golden:dies_thread_ends.txt", "", 101},
    {"thread_ends_unsupervised",
     {"--test-threads=1", "thread::"},
     UNSUPERVISED,
     "golden:dies_thread_ends.txt",
     "",
     101},
    // Statements that return after setting the file-size and descriptor limits to 0 and
    // the signals of a failed write to their default: each returned.
    {"limits", {"--test-threads=1", "limits::"}, {}, "golden:dies_limits.txt", "", 101},
    // CHECK_DIES_WITH holding and failing.
    {"with", {"--test-threads=1", "with::"}, {}, "golden:dies_with.txt", "", 101},
    {"with_unsupervised",
     {"--test-threads=1", "with::"},
     UNSUPERVISED,
     "golden:dies_with.txt",
     "",
     101},
};

INSTANTIATE_TEST_SUITE_P(Cases, DiesHostile, ::testing::ValuesIn(CASES), CaseName{});

// Two threads: the report of each test is that of the one-thread run, in either order.
TEST(DiesHostileParallel, WithOnTwoThreads) {
  const SuiteRun run = run_in_scratch({"--test-threads=2", "with::"});
  const ParallelReport seen = split_parallel_report(run.out);
  const ParallelReport golden = split_parallel_report(selftest::read_golden("dies_with.txt"));
  EXPECT_EQ(seen.head, golden.head);
  EXPECT_EQ(sorted(seen.result_lines), sorted(golden.result_lines));
  EXPECT_EQ(seen.rest, golden.rest);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

// A statement's stray write into the descriptor of the child's notes, or its closing
// every descriptor, takes nothing from its death.
TEST(DiesHostile, StrayDescriptorsDoNotHideADeath) {
  const SuiteRun run = run_in_scratch({"--test-threads=1", "stray::"});
  EXPECT_EQ(run.out,
            "\nrunning 2 tests\ntest stray::closes_every_descriptor ... ok\ntest "
            "stray::writes_into_descriptor_3 ... ok\n\ntest result: ok. 2 passed; 0 failed; 0 "
            "ignored; 0 measured; " +
                std::to_string(DIES_TESTS - 2) + " filtered out; finished in #.##s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A neighbour writes "reached" wherever it finds a file of this process's death checks
// and kills the child before it reaches its statement: the check fails, saying so.
TEST(DiesHostileParallel, ANeighbourCannotDecideTheCheck) {
  const SuiteRun run = run_in_scratch({"--test-threads=2", "forge::"});
  const ParallelReport report = split_parallel_report(run.out);
  EXPECT_EQ(report.head, "\nrunning 2 tests\n");
  EXPECT_EQ(sorted(report.result_lines),
            (std::vector<std::string>{"test forge::neighbour ... ok\n",
                                      "test forge::returning_check ... FAILED\n"}));
  EXPECT_EQ(
      report.rest,
      "\nfailures:\n\n---- forge::returning_check stdout ----\n\nthread "
      "'forge::returning_check' (TID) check failed at selftests/faults/dies_suite.cpp:155:3:\n"
      "CHECK_DIES(std::puts(\"returned\")) failed\n"
      "  expected the statement to end its process\n"
      "  but the child process did not reach it (it was ended by SIGKILL)\n\n"
      "the test returned a failure:\n1 check failed\n\n\nfailures:\n"
      "    forge::returning_check\n\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 "
      "measured; " +
          std::to_string(DIES_TESTS - 2) + " filtered out; finished in #.##s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

std::string ended_report(const std::string& note) {
  return "\nrunning 1 test\ntest ended::hangs ... FAILED\n\nfailures:\n\n---- ended::hangs stdout "
         "----\n" +
         note +
         "\n\nfailures:\n    ended::hangs\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 "
         "measured; " +
         std::to_string(DIES_TESTS - 1) + " filtered out; finished in #.##s\n\n";
}

// The frame's own kills end the test, never pass it, and leave nothing behind.
TEST(DiesHostileEnded, ByTheKillLimit) {
  const SuiteRun run = run_in_scratch({"ended::hangs"}, {{"TESTRUN_KILL_AFTER", "1"}});
  EXPECT_EQ(
      run.out,
      ended_report("note: killed after 1 s: the test ran longer than TESTRUN_KILL_AFTER allows"));
  EXPECT_EQ(run.err,
            "error: the test process was killed because test 'ended::hangs' ran longer "
            "than 1 s\n");
  EXPECT_EQ(run.status, 101);
}

TEST(DiesHostileEnded, ByTheStopBeforeTheLaunchersTimeout) {
  const SuiteRun run = run_in_scratch({"ended::hangs"}, {{"TEST_TIMEOUT", "2"}});
  EXPECT_EQ(run.out, ended_report("note: the test process was stopped shortly before TEST_TIMEOUT "
                                  "(2 s) ran out while this test ran"));
  EXPECT_EQ(run.err,
            "error: the test process was stopped shortly before TEST_TIMEOUT (2 s) ran out\n");
  EXPECT_EQ(run.status, 101);
}

// Another test crashes on the second thread while the death check's child runs.
TEST(DiesHostileEnded, ByACrashBeside) {
  const SuiteRun run = run_in_scratch({"--test-threads=2", "ended::beside_a_crash", "ended::crash"},
                                      {{"TESTRUN_MAX_RESTARTS", "0"}});
  const ParallelReport report = split_parallel_report(run.out);
  EXPECT_EQ(report.head, "\nrunning 2 tests\n");
  EXPECT_EQ(sorted(report.result_lines),
            (std::vector<std::string>{"test ended::beside_a_crash ... FAILED\n",
                                      "test ended::crash ... FAILED\n"}));
  const std::string note =
      "note: the test process ended by signal 11 (SIGSEGV) while this test "
      "ran at selftests/faults/dies_suite.cpp:";
  EXPECT_EQ(report.rest, "\nfailures:\n\n---- ended::beside_a_crash stdout ----\n" + note +
                             "176:6\n---- ended::crash stdout ----\n" + note + "180:6\n" +
                             "\nfailures:\n    ended::beside_a_crash\n    ended::crash\n\ntest "
                             "result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; " +
                             std::to_string(DIES_TESTS - 2) +
                             " filtered out; finished in #.##s\n\n");
  EXPECT_EQ(run.err, "error: the test process ended by signal 11 (SIGSEGV)\n");
  EXPECT_EQ(run.status, 101);
}

TEST(DiesHostileEnded, ByACrashBesideUnsupervised) {
  const SuiteRun run =
      run_in_scratch({"--test-threads=2", "ended::beside_a_crash", "ended::crash"}, UNSUPERVISED);
  EXPECT_EQ(run.out, "\nrunning 2 tests\n");
  EXPECT_EQ(run.err,
            "\nthread 'ended::crash' (TID) ended by signal 11 (SIGSEGV) in the test at "
            "selftests/faults/dies_suite.cpp:180:6\n");
  EXPECT_EQ(run.status, -11);
}

// The child's setting in a run that is no child: every death check fails instead of
// passing unrun.
TEST(DiesHostile, TheChildsSettingAstrayPassesNothing) {
  for (const char* value : {"garbage", "0:3:4", "1:3:4", "1:3:4:5"}) {
    const SuiteRun run = run_in_scratch({"limits::file_size"}, {{"TESTRUN_DIES_STATEMENT", value}});
    EXPECT_EQ(run.out,
              "\nrunning 1 test\ntest limits::file_size ... FAILED\n\nfailures:\n\n---- "
              "limits::file_size stdout ----\n\nthread 'limits::file_size' (TID) check failed at "
              "selftests/faults/dies_suite.cpp:115:3:\nCHECK_DIES(limit(RLIMIT_FSIZE)) failed\n  "
              "expected the statement to end its process\n  but TESTRUN_DIES_STATEMENT is set and "
              "does not name a statement and two pipes (ORDINAL:NOTES:STDERR)\n\nthe test returned "
              "a failure:\n1 check failed\n\n\nfailures:\n    limits::file_size\n\ntest result: "
              "FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; " +
                  std::to_string(DIES_TESTS - 1) + " filtered out; finished in #.##s\n\n")
        << value;
    EXPECT_EQ(run.err, "") << value;
    EXPECT_EQ(run.status, 101) << value;
  }
}

}  // namespace
}  // namespace e2e

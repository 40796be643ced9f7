// Tests that fork: a child's exit, fault or end is its own. It ends the child as the C
// library would end it, and leaves the run's report, the checks running beside it and
// their homes and siblings as they were.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/child_process.hpp"
#include "selftests/support/process_table.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Registered tests of the fork suite: the check, five forking or crashing tests and the
// reporting tests.
constexpr int REGISTERED = 6 + 400;

std::string ok_line(const std::string& name) {
  return "test " + name + " ... ok\n";
}

// The child's exit(7) ends the child with 7; the check beside it keeps its home and its
// sibling, and the run passes without a word on standard error.
TEST(ForkingTest, ChildExitEndsOnlyTheChild) {
  const ScratchDir tmp;
  const SuiteRun run = run_suite_binary(
      FORK_SUITE_PATH, {"--test-threads=2", "check::", "fork::child_exit_beside_check"},
      {{"TMPDIR", tmp.path()}, {"FAULT_SIBLING", SIBLING_NEVER_EXITS}});
  EXPECT_EQ(run.out, "\nrunning 2 tests\n" + ok_line("fork::child_exit_beside_check") +
                         ok_line("check::holds_home_and_sibling") +
                         summary("ok", 2, 0, 0, REGISTERED - 2));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tmp.entries(), 0u);
}

// Children that exit or fault leave the run as it was, one test after another, with a
// supervisor and without one.
TEST(ForkingTest, ChildEndingsLeaveTheReportAlone) {
  for (const Settings& settings : {Settings{}, Settings{{"TESTRUN_NO_SUPERVISION", "1"}}}) {
    SCOPED_TRACE(settings.empty() ? "supervised" : "unsupervised");
    const SuiteRun run = run_suite_binary(
        FORK_SUITE_PATH, {"--test-threads=1", "fork::child_exit7", "fork::child_overflows_stack"},
        settings);
    EXPECT_EQ(run.out, "\nrunning 2 tests\n" + ok_line("fork::child_exit7") +
                           ok_line("fork::child_overflows_stack") +
                           summary("ok", 2, 0, 0, REGISTERED - 2));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// A crash after a child's exit is reported by its own cause, not as that exit.
TEST(ForkingTest, LaterCrashIsReportedByItsCause) {
  const std::string cause = "the test process ended by signal 11 (SIGSEGV)";
  const SuiteRun run =
      run_suite_binary(FORK_SUITE_PATH, {"--test-threads=1", "fork::child_exit7", "later::"});
  EXPECT_EQ(run.out,
            "\nrunning 2 tests\n" + ok_line("fork::child_exit7") +
                "test later::crashes ... FAILED\n\nfailures:\n\n---- later::crashes "
                "stdout ----\nnote: " +
                cause +
                " while this test ran at selftests/faults/fork_suite.cpp:213:4\n\nfailures:\n    "
                "later::crashes\n" +
                summary("FAILED", 1, 1, 0, REGISTERED - 2));
  EXPECT_EQ(run.err, "error: " + cause + "\n");
  EXPECT_EQ(run.status, 101);
}

// What a run in a process group of its own left: its output, its status, and the
// processes of its group still there once it ended (killed then, so none outlives the
// test).
struct BoundedRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or minus the signal
  bool timed_out = false;
  int survivors = 0;
};

BoundedRun run_bounded(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::seconds limit) {
  const ScratchDir outputs;
  const std::string out_path = outputs.path() + "/out";
  const std::string err_path = outputs.path() + "/err";
  pid_t pid = 0;
  const int error = selftest::spawn_to_files(pid, program, args, clean_environment(), out_path,
                                             err_path, /*own_group=*/true);
  BoundedRun result;
  if (error != 0)
    return result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  result.status = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  const std::vector<pid_t> left = selftest::live_group_members(pid);
  result.survivors = static_cast<int>(left.size());
  for (const pid_t member : left)
    ::kill(member, SIGKILL);
  result.out = mask_varying(read_file(out_path));
  result.err = mask_varying(read_file(err_path));
  return result;
}

// The terse report of `count` passing tests, up to its result line.
std::string terse_passes(int count) {
  constexpr int MARKS_PER_LINE = 87;
  std::string out = "\nrunning " + std::to_string(count) + " tests\n";
  for (int shown = 1; shown <= count; ++shown) {
    out += '.';
    if (shown % MARKS_PER_LINE == 0)
      out += " " + std::to_string(shown) + "/" + std::to_string(count) + "\n";
  }
  return out;
}

// Three hundred children call exit(0) while the runner's threads report other tests, so
// that its locks are held at many of the forks: every child ends at once, the run
// finishes and nothing of its group is left.
TEST(ForkingTest, ManyExitingChildrenNeverBlock) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's runtime does not support children forked from a process with
  // threads: it may hold them in its own locks, which this case would count against us.
  GTEST_SKIP() << "ThreadSanitizer does not support forking a process with threads";
#endif
  const BoundedRun run = run_bounded(
      FORK_SUITE_PATH, {"-q", "--test-threads=4", "fork::many_children_exit", "reporting::"}, 120s);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.survivors, 0);
  EXPECT_EQ(run.out, terse_passes(401) + summary("ok", 401, 0, 0, REGISTERED - 401));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace e2e

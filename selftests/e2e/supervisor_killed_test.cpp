// SIGKILL to the run's process (a CI time-out, the out-of-memory killer) while a test
// hangs holding a home and a sibling: the test process learns of it at once, kills the
// sibling, removes the home and ends, so that nothing survives and a reader of standard
// output sees its end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/support/child_process.hpp"
#include "selftests/support/process_table.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Reads `fd` until its end or until `limit` passes; false when the end never came.
bool read_to_end(int fd, std::string& out, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms)
      return false;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0)
      return true;
    if (n > 0)
      out.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(SupervisorKilled, TestProcessCleansUpAndEnds) {
  const ScratchDir tmp;
  const ScratchDir outputs;
  const std::string err_path = outputs.path() + "/err";
  int out_pipe[2];
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t run = 0;
  const int error = selftest::spawn_child(
      run, FAULT_SUITE_PATH, {"--test-threads=1", "--exact", "fault::hang"},
      clean_environment({{"TMPDIR", tmp.path()}, {"FAULT_SIBLING", SIBLING_NEVER_EXITS}}), actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ASSERT_EQ(error, 0);

  // The sibling's pid file comes last before the test hangs.
  const std::string pid_file = tmp.path() + "/sibling.pid";
  ASSERT_TRUE(selftest::appears_within(pid_file, 20s)) << "the test never held its sibling";
  pid_t sibling = 0;
  std::ifstream(pid_file) >> sibling;
  const std::vector<pid_t> test_process = selftest::children_of(run);
  ASSERT_EQ(test_process.size(), 1u);

  ::kill(run, SIGKILL);
  int status = 0;
  ::waitpid(run, &status, 0);
  std::string out;
  const bool ended = read_to_end(out_pipe[0], out, 10s);
  ::close(out_pipe[0]);

  EXPECT_TRUE(ended) << "standard output never reached its end";
  EXPECT_TRUE(selftest::gone_within(test_process[0], 5s)) << "the test process still runs";
  EXPECT_TRUE(selftest::gone_within(sibling, 5s)) << "the sibling still runs";
  EXPECT_EQ(tmp.entries(), 1u) << "a temporary home was left behind";
  EXPECT_EQ(out, "\nrunning 1 test\ntest fault::hang ... ");
  EXPECT_EQ(read_file(err_path),
            "\nerror: the supervising process ended; the test process ends with it\n");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  if (!ended || !selftest::gone_within(sibling, 0ms)) {
    ::kill(-sibling, SIGKILL);
    ::kill(test_process[0], SIGKILL);
  }
}

// The same while a test holds nothing the test process must release: it ends from the
// signal's handler, before the test's end (it would print "ok" after its 1.7 s sleep).
TEST(SupervisorKilled, TestProcessHoldingNothingEndsAtOnce) {
  const ScratchDir tmp;
  const ScratchDir outputs;
  const std::string err_path = outputs.path() + "/err";
  int out_pipe[2];
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t run = 0;
  const int error = selftest::spawn_child(
      run, DEMO_SUITE_PATH, {"--test-threads=1", "--exact", "timing::past_the_notice"},
      clean_environment({{"TMPDIR", tmp.path()}}), actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ASSERT_EQ(error, 0);

  // The test has started once its lead-in is out.
  const std::string started = "\nrunning 1 test\ntest timing::past_the_notice ... ";
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (out.size() < started.size() && std::chrono::steady_clock::now() < deadline) {
    char buffer[256];
    const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
    if (n <= 0)
      break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_EQ(out, started);
  const std::vector<pid_t> test_process = selftest::children_of(run);
  ASSERT_EQ(test_process.size(), 1u);

  ::kill(run, SIGKILL);
  int status = 0;
  ::waitpid(run, &status, 0);
  const bool ended = read_to_end(out_pipe[0], out, 10s);
  ::close(out_pipe[0]);

  EXPECT_TRUE(ended) << "standard output never reached its end";
  EXPECT_TRUE(selftest::gone_within(test_process[0], 5s)) << "the test process still runs";
  EXPECT_EQ(out, started);
  EXPECT_EQ(read_file(err_path),
            "\nerror: the supervising process ended; the test process ends with it\n");
  EXPECT_EQ(tmp.entries(), 0u);
  if (!ended)
    ::kill(test_process[0], SIGKILL);
}

}  // namespace
}  // namespace e2e

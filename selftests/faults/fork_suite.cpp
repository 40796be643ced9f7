// A suite on the frame whose tests fork, for the end-to-end tests of what a forked child
// may do: its exit, its faults and its end are its own, and touch neither the run nor the
// checks running beside it. Built optimised, as the fault suite is.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/process_end.hpp"

extern char** environ;

// In an AddressSanitizer build: a child forked from a process with threads cannot stop
// them for the leak check at its exit, and would end with the checker's status instead
// of the one it asked for.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

using namespace std::chrono_literals;
using testrun::TestDescriptor;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/fork_suite.cpp";
// How long a forked child may take to end before it counts as blocked.
constexpr auto CHILD_LIMIT = 10s;
// How long one test waits for the other of a pair.
constexpr auto PARTNER_LIMIT = 20s;

TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  TestDescriptor d;
  d.start_col = 4;
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = SOURCE;
  d.start_line = where.line();
  d.end_line = where.line();
  d.body = std::move(body);
  return d;
}

std::string describe_status(int status) {
  if (WIFEXITED(status))
    return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "ended by signal " + std::to_string(WTERMSIG(status));
  return "stopped";
}

// Waits for `child` up to CHILD_LIMIT; a child still there then is killed and counted as
// blocked (nullopt), so that a fault shows as a failure instead of a hang.
std::optional<int> wait_bounded(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + CHILD_LIMIT;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child)
      return status;
    if (ended < 0)
      return std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

// Forks a child that runs `in_child` (which must end it) and returns how the child ended.
template <class Body>
std::optional<int> fork_and_wait(Body in_child) {
  const pid_t child = ::fork();
  if (child < 0)
    return std::nullopt;
  if (child == 0) {
    in_child();
    ::_exit(99);  // not reached when the body ends the child as it should
  }
  return wait_bounded(child);
}

TestResult expect_child_status(const std::optional<int>& status, const std::string& expected) {
  if (!status)
    return std::string("the child never ended");
  if (describe_status(*status) != expected)
    return "the child " + describe_status(*status) + ", expected it " + expected;
  return TestResult{};
}

// Frames larger than a page, so that the child runs off its stack as a real overflow does.
[[gnu::noinline]] std::size_t recurse_big(std::size_t depth) {
  volatile char frame[9 * 1024];
  std::memset(const_cast<char*>(frame), static_cast<int>(depth), sizeof frame);
  if (depth == static_cast<std::size_t>(-1))
    return 0;
  return recurse_big(depth + 1) + frame[depth % sizeof frame];
}

// The pair below: one test holds a home and a sibling as a check does, the other forks a
// child that calls exit while it holds them.
std::atomic<bool> g_check_holds{false};
std::atomic<bool> g_fork_done{false};

bool wait_for(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + PARTNER_LIMIT;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Holds a home under TMPDIR and the sibling FAULT_SIBLING (a program that never exits) in
// a group of its own, registered as a check registers them, while the other test forks;
// then both must still be there. Gives both back itself.
TestResult hold_home_and_sibling_meanwhile() {
  const char* sibling = std::getenv("FAULT_SIBLING");
  const char* tmpdir = std::getenv("TMPDIR");
  if (sibling == nullptr || tmpdir == nullptr)
    return std::string("FAULT_SIBLING and TMPDIR must be set");
  const std::string home = std::string(tmpdir) + "/home";
  if (testrun::create_temp_dir(home) != 0)
    return std::string("cannot create the home");
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  char* argv[] = {const_cast<char*>(sibling), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, sibling, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    return std::string("cannot start the sibling");
  testrun::register_process_group(pid);
  g_check_holds.store(true);

  std::string failure;
  if (!wait_for(g_fork_done))
    failure = "the forking test never finished";
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid)
    failure += "the sibling " + describe_status(status) + "; ";
  if (!std::filesystem::is_directory(home))
    failure += "the home was removed; ";
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  testrun::forget_process_group(pid);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  testrun::forget_temp_dir(home);
  if (!failure.empty())
    return failure;
  return TestResult{};
}

// Forks children that call exit(0) one after another while other tests report, so that
// the runner's threads hold their locks at many of the forks.
constexpr int MANY_CHILDREN = 300;
constexpr int BUSY_TESTS = 400;

TestResult fork_many_children_that_exit() {
  int blocked = 0;
  std::string wrong;
  for (int i = 0; i < MANY_CHILDREN; ++i) {
    const std::optional<int> status = fork_and_wait([] { std::exit(0); });
    if (!status) {
      ++blocked;
    } else if (describe_status(*status) != "exited with 0" && wrong.empty()) {
      wrong = "a child " + describe_status(*status) + "; ";
    }
  }
  if (blocked > 0 || !wrong.empty())
    return wrong + std::to_string(blocked) + " of " + std::to_string(MANY_CHILDREN) +
           " children blocked in exit";
  return TestResult{};
}

std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("check::holds_home_and_sibling", hold_home_and_sibling_meanwhile));
  tests.push_back(test("fork::child_exit7", [] {
    return expect_child_status(fork_and_wait([] { std::exit(7); }), "exited with 7");
  }));
  tests.push_back(test("fork::child_exit_beside_check", [] {
    if (!wait_for(g_check_holds))
      return TestResult{"the check never held its home"};
    TestResult result = expect_child_status(fork_and_wait([] { std::exit(7); }), "exited with 7");
    g_fork_done.store(true);
    return result;
  }));
  tests.push_back(test("fork::child_overflows_stack", [] {
    return expect_child_status(fork_and_wait([] { (void)recurse_big(0); }),
                               "ended by signal " + std::to_string(SIGSEGV));
  }));
  tests.push_back(test("fork::many_children_exit", fork_many_children_that_exit));
  // Crashes after a test whose child called exit.
  tests.push_back(test("later::crashes", []() -> TestResult {
    ::raise(SIGSEGV);
    return TestResult{};
  }));
  for (int i = 0; i < BUSY_TESTS; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "reporting::%03d", i);
    tests.push_back(test(name, [] {
      std::puts("reporting");
      std::this_thread::sleep_for(1ms);
      return TestResult{};
    }));
  }
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, registry());
}

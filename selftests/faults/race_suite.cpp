// A suite whose tests end the test process while the runner is busy with other tests, for
// the end-to-end tests of what reaches the report then. RACE_MODE picks the tests:
//   starts  many passing tests and one that calls exit once a number of them have run,
//           while the runner writes their events (with RACE_KILL set, it sends its own
//           process SIGKILL instead);
//   fails   many tests that fail with their own text and one that aborts once some of
//           them have ended, before their results are reported;
//   pair    one test that aborts and one that sends its own process SIGKILL at the same
//           moment, RACE_DELAY_NS nanoseconds after it (by a busy wait).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/race_suite.cpp";
constexpr int MANY = 120;
constexpr int FAILING = 40;

TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  TestDescriptor d;
  d.start_col = 4;
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = SOURCE;
  d.start_line = where.line();
  d.end_line = where.line();
  d.kind = TestKind::Unit;
  d.body = std::move(body);
  return d;
}

std::string numbered(std::string_view prefix, int n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return std::string(prefix) + digits;
}

// Waits (`most_ms` at most) until `counter` reaches `target`: the death then comes while
// others run, and a test run again alone still ends.
void wait_until(const std::atomic<int>& counter, int target, int most_ms = 1000) {
  for (int i = 0; counter.load() < target && i < most_ms * 10; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

std::atomic<int> g_ran{0};
std::atomic<int> g_failed{0};
std::atomic<int> g_pair_ready{0};

void add_starts(std::vector<TestDescriptor>& tests) {
  // Long names make long start events, which the runner is more likely to be writing.
  const std::string padding(600, 'x');
  const bool kill = std::getenv("RACE_KILL") != nullptr;
  tests.push_back(test(kill ? "starts::000_kill" : "starts::000_exit", [kill]() -> TestResult {
    wait_until(g_ran, MANY / 3);
    if (kill)
      ::kill(::getpid(), SIGKILL);
    std::exit(3);
  }));
  for (int i = 1; i <= MANY; ++i) {
    tests.push_back(test(numbered("starts::", i) + "_" + padding, [] {
      ++g_ran;
      return TestResult{};
    }));
  }
}

void add_fails(std::vector<TestDescriptor>& tests) {
  tests.push_back(test("fails::000_abort", []() -> TestResult {
    wait_until(g_failed, 5);
    std::abort();
  }));
  for (int i = 1; i <= FAILING; ++i) {
    tests.push_back(test(numbered("fails::", i), [i]() -> TestResult {
      ++g_failed;
      testrun::abort_test("the own text of " + numbered("fails::", i));
    }));
  }
}

// Both wait for each other (a tenth of a second at most), by a busy wait so that they
// leave it together, then each ends the process its way.
void meet() {
  ++g_pair_ready;
  const auto most = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (g_pair_ready.load() < 2 && std::chrono::steady_clock::now() < most) {
  }
}

void add_pair(std::vector<TestDescriptor>& tests) {
  tests.push_back(test("pair::abort", []() -> TestResult {
    meet();
    std::abort();
  }));
  tests.push_back(test("pair::kill", []() -> TestResult {
    meet();
    const char* delay = std::getenv("RACE_DELAY_NS");
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::nanoseconds(delay != nullptr ? std::atoi(delay) : 0);
    while (std::chrono::steady_clock::now() < until) {
    }
    ::kill(::getpid(), SIGKILL);
    for (;;)
      ::pause();
  }));
}

std::vector<TestDescriptor> registered() {
  std::vector<TestDescriptor> tests;
  const char* mode = std::getenv("RACE_MODE");
  const std::string_view chosen = mode != nullptr ? mode : "";
  if (chosen == "starts")
    add_starts(tests);
  if (chosen == "fails")
    add_fails(tests);
  if (chosen == "pair")
    add_pair(tests);
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<TestDescriptor> tests = registered();
  return testrun::run_suite(argc, argv, tests);
}

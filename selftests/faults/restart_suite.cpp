// A suite whose culprits end the test process in each way while a bystander runs beside
// them, for the end-to-end tests of a run that goes on in a fresh test process. With
// RESTART_PAIRS set (runs on two threads), each culprit waits until its bystander's body
// runs, and each bystander runs a while, so that the two always overlap. With
// RESTART_FRESH_DIES set, every fresh test process ends before it begins a test, as one
// whose run loop cannot start would.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "runner/entry/run_suite.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/restart_suite.cpp";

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

bool paired() {
  return std::getenv("RESTART_PAIRS") != nullptr;
}

constexpr int PAIRS = 4;
std::atomic<bool> g_beside_runs[PAIRS];

TestResult beside(int pair) {
  g_beside_runs[pair] = true;
  if (paired())
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  return {};
}

// The culprit dies only once its bystander runs (when paired).
void wait_for_beside(int pair) {
  for (int i = 0; paired() && !g_beside_runs[pair] && i < 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Read back through a volatile, so that the store is emitted; not checked by the
// undefined-behaviour sanitizer, which would end the process its own way.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void write_through(int* pointer) {
  int* volatile opaque = pointer;
  *static_cast<volatile int*>(opaque) = 42;
}

std::vector<TestDescriptor> registered() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("a::passes", [] { return TestResult{}; }));
  tests.push_back(test("b::segv", []() -> TestResult {
    wait_for_beside(0);
    write_through(nullptr);
    return {};
  }));
  tests.push_back(test("b::beside", [] { return beside(0); }));
  tests.push_back(test("c::abort", []() -> TestResult {
    wait_for_beside(1);
    std::abort();
  }));
  tests.push_back(test("c::beside", [] { return beside(1); }));
  tests.push_back(test("d::exit", []() -> TestResult {
    wait_for_beside(2);
    std::exit(3);
  }));
  tests.push_back(test("d::beside", [] { return beside(2); }));
  // A kill from outside names no thread: with a bystander beside it, both are suspects.
  tests.push_back(test("e::kill", []() -> TestResult {
    wait_for_beside(3);
    ::kill(::getpid(), SIGKILL);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return {};
  }));
  tests.push_back(test("e::beside", [] { return beside(3); }));
  tests.push_back(test("z::passes", [] { return TestResult{}; }));
  return tests;
}

// Forks made by the process that runs main (the supervisor) and its copies: the first
// one starts the first test process, each later one a fresh test process.
int g_forks = 0;

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("RESTART_FRESH_DIES") != nullptr) {
    ::pthread_atfork([] { ++g_forks; }, nullptr,
                     [] {
                       if (g_forks >= 2)
                         ::_exit(9);
                     });
  }
  static const std::vector<TestDescriptor> tests = registered();
  return testrun::run_suite(argc, argv, tests);
}

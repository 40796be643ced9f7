// A suite on the frame whose tests take the process down in each way a Windows program
// dies, for the end-to-end cases of a supervised run there: each death costs only its
// test, the run goes on in a fresh test process, and the report is whole. Beside them, a
// test that hangs (the kill limit), one that interrupts the run as Ctrl-C would, and two
// that run at once while one of them dies.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/source_path.hpp"
#include "runner/entry/run_suite.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr testrun::SourcePath DEATH_SOURCE{"wintests/death_suite.cpp"};

TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  TestDescriptor d;
  d.start_col = 4;
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = DEATH_SOURCE.c_str();
  d.start_line = where.line();
  d.end_line = where.line();
  d.kind = TestKind::Unit;
  d.body = std::move(body);
  return d;
}

[[gnu::noinline]] std::size_t recurse(std::size_t depth) {
  volatile char frame[4096];
  std::memset(const_cast<char*>(frame), static_cast<int>(depth), sizeof frame);
  if (depth == static_cast<std::size_t>(-1))
    return 0;
  return recurse(depth + 1) + frame[depth % sizeof frame];
}

// The two tests that run at once: the one that dies waits until its neighbour runs, so
// that the neighbour is running when the process dies; the neighbour, run again alone in
// a fresh process, finds nobody waiting and passes.
std::atomic<bool> g_neighbour_runs{false};
std::atomic<bool> g_dier_waits{false};

std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("a::passes", [] { return TestResult{}; }));
  tests.push_back(test("death::access_violation", []() -> TestResult {
    *static_cast<volatile int*>(nullptr) = 1;
    return {};
  }));
  tests.push_back(test("death::aborts", []() -> TestResult { std::abort(); }));
  tests.push_back(test("death::calls_exit", []() -> TestResult { std::exit(3); }));
  tests.push_back(test("death::illegal_instruction", []() -> TestResult { __builtin_trap(); }));
  tests.push_back(test("death::overflows_its_stack", [] {
    (void)recurse(0);
    return TestResult{};
  }));
  tests.push_back(test("death::raises_an_exception", []() -> TestResult {
    RaiseException(0xE0000043u, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return {};
  }));
  tests.push_back(test("death::terminates", []() -> TestResult { std::terminate(); }));
  tests.push_back(test("pair::dies", []() -> TestResult {
    g_dier_waits = true;
    while (!g_neighbour_runs)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *static_cast<volatile int*>(nullptr) = 1;
    return {};
  }));
  tests.push_back(test("pair::neighbour", [] {
    g_neighbour_runs = true;
    const auto alone_after = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!g_dier_waits && std::chrono::steady_clock::now() < alone_after)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Beside the test that dies, this one is still running when the process ends.
    if (g_dier_waits)
      std::this_thread::sleep_for(std::chrono::hours(1));
    return TestResult{};
  }));
  tests.push_back(test("interrupt::waits_for_ctrl_c", [] {
    // Says it runs to the program that sends the Ctrl-C (ctrl_c_sender.cpp), then waits.
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"testrun-wintests-ctrl-c");
    if (ready == nullptr)
      return TestResult{"no program waits to send Ctrl-C"};
    SetEvent(ready);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return TestResult{"no Ctrl-C came"};
  }));
  tests.push_back(test("stuck::hangs", [] {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return TestResult{};
  }));
  tests.push_back(test("z::passes", [] { return TestResult{}; }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, registry());
}

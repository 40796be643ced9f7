// A suite whose tests crash where a backtrace can name them: a fault in a function of
// its own, on a test's worker and on a helper thread the test started, and a bystander.
// With CRASH_PAIRS set (runs on two threads), the worker's fault waits until the
// bystander's body runs, so that the two always overlap.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/thread_helper.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/crash_suite.cpp";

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
  return std::getenv("CRASH_PAIRS") != nullptr;
}

std::atomic<bool> g_beside_runs{false};
// Read at the call, so that the compiler makes no copy of the function for a constant.
int* volatile g_nowhere = nullptr;

// The frame a backtrace must name. Written through a volatile, so that the store is
// emitted; not checked by the undefined-behaviour sanitizer, which would end the process
// its own way.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void crash_here(int* pointer) {
  int* volatile opaque = pointer;
  *static_cast<volatile int*>(opaque) = 42;
}

std::vector<TestDescriptor> registered() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("crash::beside", [] {
    g_beside_runs = true;
    if (paired())
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return TestResult{};
  }));
  tests.push_back(test("crash::in_body", []() -> TestResult {
    for (int i = 0; paired() && !g_beside_runs && i < 200; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    crash_here(g_nowhere);
    return {};
  }));
  tests.push_back(test("crash::on_helper_thread", [] {
    testrun::spawn_thread([] { crash_here(g_nowhere); }).join();
    return TestResult{};
  }));
  tests.push_back(test("crash::passes", [] { return TestResult{}; }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<TestDescriptor> tests = registered();
  return testrun::run_suite(argc, argv, tests);
}

// A suite that shows every path of the runner: passing, failing and ignored tests, tests
// expected to abort, output on both streams and from helper threads, slow tests, and one
// that runs past the long-running notice (shortened to 1.25 seconds here so it shows).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "runner/core/source_path.hpp"
#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/thread_helper.hpp"

namespace {

using testrun::ExpectedFailure;
using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

// With the build platform's directory separator, as a compiler names its source files.
constexpr testrun::SourcePath DEMO_SOURCE{"demo/demo_suite.cpp"};
// A constexpr pointer must refer to static storage, so this one stays valid for the whole run,
// including inside test bodies that run after registry() has returned.
constexpr const char* SOURCE = DEMO_SOURCE.c_str();

// Builds a descriptor from the parts that differ between tests; the expected-failure and ignore
// fields keep their defaults until registry() changes them.
TestDescriptor test(std::string name, TestKind kind, std::size_t line, testrun::TestBody body) {
  TestDescriptor d;
  d.start_col = 4;
  // Computed before the move below, since a moved-from string has no dependable size.
  // "basics::passes" has 14 characters, so its columns run from 4 to 18.
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = SOURCE;
  d.start_line = line;
  d.end_line = line;
  d.kind = kind;
  d.body = std::move(body);
  return d;
}

void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Line numbers here are plain literals passed by hand, both for the descriptors and for the abort
// locations inside the bodies, so nothing adjusts them when this code moves.
std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  // The body has no return statement; without the explicit return type the lambda would deduce
  // void instead of TestResult.
  tests.push_back(test("basics::fails_by_aborting", TestKind::Unit, 40, []() -> TestResult {
    std::cout << "a";
    std::fputs("b", stderr);
    testrun::abort_test("boom", {SOURCE, 43, 5});
  }));
  tests.push_back(test("basics::passes", TestKind::Unit, 46, [] { return TestResult{}; }));
  tests.push_back(test("basics::prints_and_passes", TestKind::Unit, 48, [] {
    std::cout << "to standard output\n";
    std::cerr << "to standard error\n";
    return TestResult{};
  }));
  {
    TestDescriptor d =
        test("expected::aborts_as_expected", TestKind::Integration, 54, []() -> TestResult {
          testrun::abort_test("as planned", {SOURCE, 55, 7});
        });
    d.expected_failure = ExpectedFailure::yes();
    tests.push_back(std::move(d));
  }
  {
    TestDescriptor d =
        test("expected::aborts_with_wrong_text", TestKind::Integration, 58, []() -> TestResult {
          testrun::abort_test("haystack", {SOURCE, 59, 7});
        });
    // The abort text "haystack" does not contain "needle", so the test does abort, but with the
    // wrong message.
    d.expected_failure = ExpectedFailure::with_message("needle");
    tests.push_back(std::move(d));
  }
  {
    TestDescriptor d =
        test("expected::does_not_abort", TestKind::Integration, 62, [] { return TestResult{}; });
    // The opposite mismatch: an abort is expected, yet the body returns normally.
    d.expected_failure = ExpectedFailure::yes();
    tests.push_back(std::move(d));
  }
  {
    TestDescriptor d =
        test("ignored::with_message", TestKind::Integration, 66, [] { return TestResult{}; });
    d.ignore = true;
    d.ignore_message = "needs a network";
    tests.push_back(std::move(d));
  }
  {
    TestDescriptor d =
        test("ignored::without_message", TestKind::Integration, 70, [] { return TestResult{}; });
    d.ignore = true;
    tests.push_back(std::move(d));
  }
  tests.push_back(test("threads::helper_thread_prints", TestKind::Integration, 74, [] {
    std::cout << "before\n";
    // Joining the temporary thread at once puts the helper's line between "before" and "after".
    testrun::spawn_thread([] { std::printf("from a helper thread\n"); }).join();
    std::cout << "after\n";
    return TestResult{};
  }));
  // Sleeps 450 ms beyond the 1250 ms notice that main sets.
  tests.push_back(test("timing::past_the_notice", TestKind::Integration, 80, [] {
    sleep_ms(1700);
    return TestResult{};
  }));
  // Above the 1000 ms default critical limit for integration tests but below the 1250 ms notice,
  // so the notice stays with the test above.
  tests.push_back(test("timing::slower_than_critical", TestKind::Integration, 84, [] {
    sleep_ms(1050);
    return TestResult{};
  }));
  // Lies between the default integration limits, 500 ms to warn and 1000 ms critical.
  tests.push_back(test("timing::slower_than_warn", TestKind::Integration, 88, [] {
    sleep_ms(600);
    return TestResult{};
  }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  testrun::RunSettings settings;
  settings.long_running_notice = std::chrono::milliseconds(1250);
  return testrun::run_suite(argc, argv, registry(), settings);
}

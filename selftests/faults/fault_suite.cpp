// A suite on the frame whose tests fault on purpose, for the end-to-end tests of how the
// runner reports them. Built optimised, as a user's release suite would be. Name filters
// pick the one fault a case wants; the passing tests show that finished results survive.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/fault_suite.cpp";

// Registered at the line of the call, so that reports point at the test's own code.
TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  const std::size_t line = where.line();
  TestDescriptor d;
  d.start_col = 4;
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = SOURCE;
  d.start_line = line;
  d.end_line = line;
  d.kind = TestKind::Unit;
  d.body = std::move(body);
  return d;
}

// Recursion with frames larger than a page: in an optimised build the first access of a
// new frame can land below the stack's guard page rather than in it.
constexpr std::size_t BIG_FRAME = 9 * 1024;

[[gnu::noinline]] std::size_t recurse_big(std::size_t depth) {
  volatile char frame[BIG_FRAME];
  std::memset(const_cast<char*>(frame), static_cast<int>(depth), sizeof frame);
  if (depth == static_cast<std::size_t>(-1))
    return 0;
  return recurse_big(depth + 1) + frame[depth % BIG_FRAME];
}

// Internal linkage and not inlined: exported by nothing, so only the executable's full
// symbol table can name it in a backtrace.
[[gnu::noinline]] void helper_that_aborts() {
  testrun::abort_test("boom");
}

std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("abort::in_helper", []() -> TestResult {
    helper_that_aborts();
    return TestResult{};
  }));
  tests.push_back(test("exit::status_three", []() -> TestResult { std::exit(3); }));
  tests.push_back(test("exit::status_zero", []() -> TestResult { std::exit(0); }));
  tests.push_back(test("pass::first", [] { return TestResult{}; }));
  tests.push_back(test("pass::second", [] {
    std::puts("second ran");
    return TestResult{};
  }));
  tests.push_back(test("returns::failure_text", []() -> TestResult {
    std::puts("before returning");
    return std::string("the widget count was 3, expected 4");
  }));
  tests.push_back(test("signal::kill_segv", []() -> TestResult {
    ::kill(::getpid(), SIGSEGV);
    return TestResult{};
  }));
  tests.push_back(test("signal::raise_segv", []() -> TestResult {
    ::raise(SIGSEGV);
    return TestResult{};
  }));
  tests.push_back(test("stack::big_frames", []() -> TestResult {
    return recurse_big(0) == 42 ? TestResult{"unreachable"} : TestResult{};
  }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, registry());
}

// A suite on the frame whose tests fault on purpose, for the end-to-end tests of how the
// runner reports them. Built optimised, as a user's release suite would be. Name filters
// pick the one fault a case wants; the passing tests show that finished results survive.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/fault_suite.cpp";

TestDescriptor test(std::string name, std::size_t line, testrun::TestBody body) {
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

std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("exit::status_three", 50, []() -> TestResult { std::exit(3); }));
  tests.push_back(test("exit::status_zero", 51, []() -> TestResult { std::exit(0); }));
  tests.push_back(test("pass::first", 52, [] { return TestResult{}; }));
  tests.push_back(test("pass::second", 53, [] {
    std::puts("second ran");
    return TestResult{};
  }));
  tests.push_back(test("returns::failure_text", 57, []() -> TestResult {
    std::puts("before returning");
    return std::string("the widget count was 3, expected 4");
  }));
  tests.push_back(test("signal::kill_segv", 61, []() -> TestResult {
    ::kill(::getpid(), SIGSEGV);
    return TestResult{};
  }));
  tests.push_back(test("signal::raise_segv", 65, []() -> TestResult {
    ::raise(SIGSEGV);
    return TestResult{};
  }));
  tests.push_back(test("stack::big_frames", 69, []() -> TestResult {
    return recurse_big(0) == 42 ? TestResult{"unreachable"} : TestResult{};
  }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, registry());
}

// A suite on the frame whose tests end the process on purpose, for the Windows end-to-end
// cases of how the runner reports that: a stack overflow, a call of exit(). Name filters
// pick the one a case wants.
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <string>
#include <vector>

#include "runner/core/source_path.hpp"
#include "runner/entry/run_suite.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr testrun::SourcePath FAULT_SOURCE{"wintests/fault_suite.cpp"};

TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  TestDescriptor d;
  d.start_col = 4;
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = FAULT_SOURCE.c_str();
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

std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("calls_exit", []() -> TestResult { std::exit(3); }));
  tests.push_back(test("overflows_its_stack", [] {
    (void)recurse(0);
    return TestResult{};
  }));
  tests.push_back(test("passes", [] { return TestResult{}; }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, registry());
}

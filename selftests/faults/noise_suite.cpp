// A suite whose tests print where capture cannot catch it: from a plain thread that the
// test did not start through the frame's helper. For the end-to-end tests showing that
// such output stays out of the report files.
#include <cstdio>
#include <iostream>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestResult;

TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  TestDescriptor d;
  d.name = std::move(name);
  d.source_path = "selftests/faults/noise_suite.cpp";
  d.start_line = where.line();
  d.end_line = where.line();
  d.start_col = 4;
  d.end_col = 4 + d.name.size();
  d.body = std::move(body);
  return d;
}

// Text that would break either document: a quote, markup, a half line.
void print_noise() {
  std::cout << "noise \"quoted\" <tag> & more\n" << std::flush;
  std::printf("{ not json\n");
  std::fflush(stdout);
  std::cout << "half a line" << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("noise::plain_thread_prints", [] {
    std::thread(print_noise).join();
    return TestResult{};
  }));
  tests.push_back(test("noise::fails_with_output", []() -> TestResult {
    std::puts("captured before failing");
    std::thread(print_noise).join();
    testrun::abort_test("failed on purpose");
  }));
  return testrun::run_suite(argc, argv, tests);
}

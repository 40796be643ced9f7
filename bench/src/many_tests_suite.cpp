// A generated registry for measuring the runner: BENCH_TESTS tests (default 10,000), each
// running BENCH_SPIN iterations of the busy loop (default 0: trivial tests), or with
// BENCH_FAIL_LINES printing that many lines of 80 bytes and failing; with BENCH_CRASH_EVERY
// one test in that many ends the process with abort().
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"
#include "spin.hpp"

int main(int argc, char** argv) {
  const std::uint64_t count = bench::test_count();
  const std::uint64_t iterations = bench::spin_iterations();
  const std::uint64_t lines = bench::fail_lines();
  const std::uint64_t crash_every = bench::crash_every();
  std::vector<testrun::TestDescriptor> tests;
  tests.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    testrun::TestDescriptor d;
    d.name = "group_" + std::to_string(i / 100) + "::test_" + std::to_string(i);
    d.source_path = "bench/src/many_tests_suite.cpp";
    d.start_line = 20;
    d.start_col = 5;
    d.end_line = 20;
    d.end_col = 5 + d.name.size();
    d.kind = testrun::TestKind::Unit;
    if (crash_every != 0 && i % crash_every == crash_every - 1) {
      d.body = []() -> testrun::TestResult { std::abort(); };
    } else if (lines != 0) {
      d.body = [lines]() -> testrun::TestResult {
        bench::print_lines(lines);
        testrun::abort_test("failed on purpose");
      };
    } else {
      d.body = [iterations]() -> testrun::TestResult {
        bench::spin(iterations);
        return std::nullopt;
      };
    }
    tests.push_back(std::move(d));
  }
  return testrun::run_suite(argc, argv, tests);
}

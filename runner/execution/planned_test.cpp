/*
 * Turns a registered test into the copy a run executes, leaving the registered descriptor
 * untouched.
 */
#include "runner/execution/planned_test.hpp"

#include <utility>

#include "runner/execution/bencher.hpp"
#include "runner/execution/select_tests.hpp"

namespace testrun {

TestDescriptor prepared_test(const RunOptions& options, const TestDescriptor& registered) {
  TestDescriptor test = selected_copy(options, registered);
  if (test.is_benchmark() && !options.run_benchmarks) {
    test.body = [bench = std::move(test.bench)] {
      Bencher once(1);
      bench(once);
      return TestResult{};
    };
    // Moving from a callable need not leave it empty, so it is cleared explicitly.
    test.bench = nullptr;
  }
  test.pad_name = test.is_benchmark();
  return test;
}

}  // namespace testrun

// A suite of three tests: one passes, one checks from a helper thread, one is ignored.
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/thread_helper.hpp"

namespace {

testrun::TestDescriptor test(std::string name, testrun::TestBody body) {
  testrun::TestDescriptor descriptor;
  descriptor.name = std::move(name);
  descriptor.source_path = __FILE__;
  descriptor.kind = testrun::TestKind::Unit;
  descriptor.body = std::move(body);
  return descriptor;
}

int sum(int a, int b) {
  return a + b;
}

}  // namespace

int main(int argc, char** argv) {
  // Registry order is the order of the report; keep the names sorted.
  std::vector<testrun::TestDescriptor> tests;
  tests.push_back(test("checks_on_a_helper_thread", [] {
    // A thread started this way prints into the test's captured output.
    std::thread helper = testrun::spawn_thread([] {
      if (sum(2, 2) != 4)
        testrun::abort_test("2 + 2 is not 4");
    });
    helper.join();
    return testrun::TestResult{};
  }));
  testrun::TestDescriptor ignored =
      test("ignored_until_fixed", [] { return testrun::TestResult{}; });
  ignored.ignore = true;
  tests.push_back(std::move(ignored));
  tests.push_back(test("sum_adds", [] {
    if (sum(1, 2) != 3)
      testrun::abort_test("1 + 2 is not 3");
    return testrun::TestResult{};
  }));
  return testrun::run_suite(argc, argv, tests);
}

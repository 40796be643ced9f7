// A suite of three tests: one passes, one checks from a helper thread, one is ignored.
// It has a main of its own, which hands the registered tests to the runner.
#include <thread>

#include "runner/execution/thread_helper.hpp"
#include "runner/testrun.hpp"

namespace {

int sum(int a, int b) {
  return a + b;
}

}  // namespace

TEST("sum_adds") {
  CHECK(sum(1, 2) == 3);
}

TEST("checks_on_a_helper_thread") {
  // A thread started this way prints into the test's captured output.
  std::thread helper = testrun::spawn_thread([] { REQUIRE(sum(2, 2) == 4); });
  helper.join();
}

TEST("ignored_until_fixed", testrun::ignore()) {
  FAIL("not fixed yet");
}

int main(int argc, char** argv) {
  // Anything the suite must do before its tests goes here.
  return testrun::run_suite(argc, argv, testrun::registered_tests());
}

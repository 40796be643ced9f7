// A suite of three tests: one passes, one checks from a helper thread, one is ignored.
// The frame's own main (testrun::main) runs them.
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

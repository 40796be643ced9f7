// The second file of the suite: its tests join those of example_suite.cpp.
#include <thread>

#include "runner/execution/thread_helper.hpp"
#include "runner/testrun.hpp"
#include "sum.hpp"

TEST("checks_on_a_helper_thread") {
  // A thread started this way prints into the test's captured output.
  std::thread helper = testrun::spawn_thread([] { REQUIRE(sum(2, 2) == 4); });
  helper.join();
}

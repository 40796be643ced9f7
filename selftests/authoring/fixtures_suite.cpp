// The macro suite, part two: a fixture torn down after an abort, and the test options.
#include <cstdio>

#include "runner/testrun.hpp"

namespace {

struct Resource {
  Resource() { std::puts("set up"); }
  ~Resource() { std::puts("torn down"); }
  int value = 7;
};

}  // namespace

TEST_F(Resource, "fixture::torn_down_after_abort") {
  CHECK(value == 7);
  FAIL("stop here");
}

TEST("options::should_fail", testrun::should_fail("overflow")) {
  FAIL("overflow in add");
}

TEST("options::ignored", testrun::ignore("needs the network")) {
  FAIL("not run");
}

TEST("options::integration", testrun::kind(testrun::TestKind::Integration)) {}

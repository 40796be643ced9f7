// The macro suite, part two: a fixture torn down after an abort, and the test options,
// written with the long macro names only.
#include <cstdio>

#define TESTRUN_NO_SHORT_NAMES
#include "runner/testrun.hpp"

#if defined(TEST) || defined(CHECK) || defined(FAIL)
#error "TESTRUN_NO_SHORT_NAMES leaves the short names undefined"
#endif

namespace {

struct Resource {
  Resource() { std::puts("set up"); }
  ~Resource() { std::puts("torn down"); }
  int value = 7;
};

}  // namespace

TESTRUN_TEST_F(Resource, "fixture::torn_down_after_abort") {
  TESTRUN_CHECK(value == 7);
  TESTRUN_FAIL("stop here");
}

TESTRUN_TEST("options::should_fail", testrun::should_fail("overflow")) {
  TESTRUN_FAIL("overflow in add");
}

TESTRUN_TEST("options::ignored", testrun::ignore("needs the network")) {
  TESTRUN_FAIL("not run");
}

TESTRUN_TEST("options::integration", testrun::kind(testrun::TestKind::Integration)) {}

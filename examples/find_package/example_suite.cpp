// A suite in three files (the others are helper_thread_tests.cpp and forms_tests.cpp): one
// test passes, one checks from a helper thread, one is ignored, and forms_tests.cpp shows
// the later forms. The frame's own main (testrun::main) runs them in name order, whichever
// file registered them.
#include "runner/testrun.hpp"
#include "sum.hpp"

TEST("sum_adds") {
  CHECK(sum(1, 2) == 3);
}

TEST("ignored_until_fixed", testrun::ignore()) {
  FAIL("not fixed yet");
}

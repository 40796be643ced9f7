// The later authoring forms on Windows: a death check, a skip, sections, a typed test and
// an approximate number work as on POSIX.
#include <cstdlib>

#include "runner/testrun.hpp"

TEST("approx::sum") {
  CHECK(0.1 + 0.2 == testrun::approx(0.3));
}

TEST("dies::aborts") {
  REQUIRE_DIES(std::abort());
}

TEST("sections::two") {
  static int runs = 0;
  ++runs;
  SECTION("a") {}
  SECTION("b") {
    REQUIRE(runs == 2);
  }
}

TEST("skip::at_once") {
  SKIP("not here");
}

TEST_TYPES("types::zero", T, int, double) {
  CHECK(T{} == T(0));
}

// The later forms of the frame, each holding: approximate numbers, failure context,
// sections, typed tests, exception messages and matchers, a death check and a skip
// decided while the test runs.
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/testrun.hpp"
#include "sum.hpp"

TEST("forms::approx") {
  CHECK(0.1 + 0.2 == testrun::approx(0.3));
  CHECK(testrun::approx(100).epsilon(0.01) == 101.0);
  CHECK(1e-12 == testrun::approx(0).margin(1e-9));
}

TEST("forms::sections") {
  std::vector<int> values{1, 2};  // set up again for each section
  INFO("values start as 1, 2");
  SECTION("push") {
    values.push_back(sum(1, 2));
    CAPTURE(values);
    CHECK(values.size() == 3);
  }
  SECTION("clear") {
    values.clear();
    CHECK(values.empty());
  }
}

TEST_TYPES("forms::zero_is_default", T, int, long, double) {
  CHECK(T{} + T{} == T{});
}

TEST("forms::throws_with") {
  CHECK_THROWS_WITH(std::stoi("x"), "stoi");
  CHECK_THROWS(std::stoi(""));
  CHECK_THROWS_MATCHES(std::stoi("x"), std::invalid_argument, testrun::contains("stoi"));
  CHECK_THAT(std::string("forms"), testrun::starts_with("f") && !testrun::is_empty());
}

TEST("forms::dies") {
  CHECK_DIES(std::abort());
}

TEST("forms::skipped") {
  SKIP("decided while the test runs");
}

// Tags select tests on the command line ("[math]") and are CTest labels (ctest -L math).
TEST("forms::tagged", testrun::tags("math", "fast")) {
  CHECK(sum(2, 2) == 4);
}

// The macro suite, part one: checks that hold, fail and go on, fail and stop, and
// exceptions that escape or are checked for.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/testrun.hpp"

namespace {

int parse_int(const std::string& text) {
  return std::stoi(text);
}

}  // namespace

TEST("checks::hold") {
  CHECK(parse_int("7") == 7);
  REQUIRE(std::string("ab") < "b");
  CHECK_NOTHROW(parse_int("7"));
  REQUIRE_THROWS_AS(parse_int("x"), std::invalid_argument);
}

TEST("checks::non_fatal_goes_on") {
  std::puts("before");
  CHECK(std::string("a\tb") == "a b");
  CHECK(parse_int("2") + 1 >= 4);
  std::puts("after");
}

TEST("checks::fatal_stops") {
  const std::vector<int> fields{1, 2};
  REQUIRE(fields == std::vector<int>{1, 3});
  std::puts("never printed");
}

TEST("exceptions::escape") {
  std::puts("about to throw");
  throw std::runtime_error("disk full");
}

TEST("exceptions::wrong_or_none") {
  CHECK_THROWS_AS(parse_int("99999999999"), std::invalid_argument);
  CHECK_THROWS_AS(parse_int("1"), std::invalid_argument);
  REQUIRE_NOTHROW(parse_int("y"));
}

TEST("debug::breakpoint") {
  int answer = 6 * 7;
  CHECK(answer == 42);  // breakpoint here
}

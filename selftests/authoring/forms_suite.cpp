// The suite of the later authoring forms, part one: approximate numbers, failure context,
// exception messages, skips and typed tests. Each form holds once and fails once.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runner/testrun.hpp"

namespace {

// std::stoi skips leading blanks and stops at the first non-digit. It throws std::invalid_argument
// when there are no digits, as for "x" or "", and std::out_of_range when the number does not fit
// an int.
int parse_int(const std::string& text) {
  return std::stoi(text);
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values)
    sum += value;
  // An empty vector would divide 0.0 by 0.0 and give NaN, so callers pass at least one value.
  return sum / static_cast<double>(values.size());
}

// Not derived from std::exception, so a check that catches it has no what() text to read.
struct NotAnError {};

}  // namespace

TEST("approx::holds") {
  CHECK(0.1 + 0.2 == testrun::approx(0.3));
  CHECK(testrun::approx(0.3) == 0.1 + 0.2);
  CHECK(mean({1, 2, 4}) == testrun::approx(7.0 / 3));
  CHECK(101.0 == testrun::approx(100).epsilon(0.01));
  // A relative tolerance shrinks to nothing near zero, so only the margin lets 1e-20 equal 0.
  CHECK(1e-20 == testrun::approx(0).margin(1e-12));
  CHECK(100.0f != testrun::approx(100.001));
  CHECK(1e-300 != testrun::approx(0));
  const double inf = std::numeric_limits<double>::infinity();
  CHECK(inf == testrun::approx(inf));
  CHECK(-inf != testrun::approx(inf));
  CHECK(inf != testrun::approx(1e308).epsilon(1e300));
  CHECK(std::nan("") != testrun::approx(std::nan("")));
}

TEST("approx::fails") {
  CHECK(1.0 / 3 == testrun::approx(0.5));
  // Off by 2.5, which is more than both the margin of 0.5 and one percent of 102.5, about 1.03.
  CHECK(testrun::approx(100).epsilon(0.01).margin(0.5) == 102.5);
  CHECK(0.1 + 0.2 != testrun::approx(0.3));
  REQUIRE(mean({1, 2}) == testrun::approx(1.4999999999));
}

TEST("context::lists_info_and_capture") {
  // Only the last row is wrong: "3" parses to 3, not 4. Its check fails with index still 2, since
  // the increment comes after it.
  const std::map<std::string, int> rows{{"1", 1}, {"2", 2}, {"3", 4}};
  int index = 0;
  for (const auto& [text, value] : rows) {
    INFO("row " << index << " of " << rows.size() << ", text '" << text << '\'');
    CAPTURE(text, value, parse_int(text) * 10);
    CHECK(parse_int(text) == value);
    ++index;
  }
  // Out of the loop's scope: no context any more.
  CHECK(index == 4);
}

TEST("context::nested_and_multi_line") {
  INFO("outer");
  {
    const std::vector<int> fields{1, 2};
    INFO("inner\nsecond line");
    CAPTURE(fields);
    FAIL("stop here");
  }
}

TEST("context::formats_nothing_when_checks_hold") {
  int made = 0;
  // Counts its calls. The final REQUIRE holds only if neither INFO nor CAPTURE evaluates its
  // arguments during three rounds of passing checks.
  const auto counted = [&made] {
    ++made;
    return "text";
  };
  for (int i = 0; i < 3; ++i) {
    INFO(counted() << i);
    CAPTURE(counted());
    CHECK(i < 3);
  }
  REQUIRE(made == 0);
}

TEST("throws::hold") {
  CHECK_THROWS(parse_int("x"));
  CHECK_THROWS(throw NotAnError{});
  CHECK_THROWS_WITH(parse_int("x"), "stoi");
  REQUIRE_THROWS_WITH(throw std::out_of_range("value 300 too big"), std::string("too big"));
  REQUIRE_THROWS(parse_int(""));
}

TEST("throws::fails") {
  CHECK_THROWS(parse_int("1"));
  CHECK_THROWS_WITH(parse_int("1"), "bad digit");
  // The type is not in question here, only the text: "value 300 too big" does not contain "bad
  // digit".
  CHECK_THROWS_WITH(throw std::out_of_range("value 300 too big"), "bad digit");
  CHECK_THROWS_WITH(throw NotAnError{}, "anything");
  REQUIRE_THROWS(static_cast<void>(parse_int("2")));
}

TEST("throws::require_inside_goes_through") {
  // 5 is not 6, so the inner REQUIRE fails while CHECK_THROWS is still watching the expression
  // that calls the lambda.
  CHECK_THROWS([] { REQUIRE(parse_int("5") == 6); }());
}

TEST("skip::at_once") {
  std::puts("before the skip");
  SKIP("no database here");
  std::puts("never printed");
}

TEST("skip::ignored_statically", testrun::ignore("no database here")) {}

TEST("skip::after_a_failed_check") {
  // Not fatal, so the SKIP below is reached with a failure already recorded.
  CHECK(parse_int("1") == 2);
  SKIP("too late to skip");
}

TEST("skip::expected_failure_still_skips", testrun::should_fail()) {
  SKIP("not on this system");
}

TEST_TYPES("types::default_is_zero", T, int, double, std::uint8_t) {
  CHECK(T{} == T(0));
}

TEST_TYPES("types::four_bytes", T, char, std::int32_t, std::pair<short, short>) {
  // Fails for char, whose size is 1 by definition, and holds for the pair where short has two
  // bytes.
  CHECK(sizeof(T) == 4u);
}

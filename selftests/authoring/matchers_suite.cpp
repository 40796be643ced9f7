// A suite of CHECK_THAT and CHECK_THROWS_MATCHES holding and failing, with context and
// sections; the end-to-end tests run it on two threads.
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/testrun.hpp"

namespace {

// A matcher needs no base class: match and describe are enough for each(), ! and the checks to
// take it.
struct IsEven {
  bool match(int value) const { return value % 2 == 0; }
  std::string describe() const { return "is even"; }
};

int parse_digit(const std::string& text) {
  // The size is tested first, so text[0] is read only when there is exactly one character.
  if (text.size() != 1 || text[0] < '0' || text[0] > '9')
    throw std::invalid_argument("bad digit '" + text + "'");
  return text[0] - '0';
}

int checked(int value) {
  if (value > 9)
    throw std::out_of_range("too big");
  return value;
}

}  // namespace

TEST("matchers::hold") {
  using namespace testrun;
  const std::string name = "hello world";
  const std::vector<int> numbers{2, 4, 6};
  CHECK_THAT(name, contains("world"));
  CHECK_THAT(name, starts_with("hello") && !contains("z"));
  CHECK_THAT(name, ends_with("x") || matches("h.*d"));
  CHECK_THAT(numbers, has_size(3) && each(IsEven{}) && contains(4));
  CHECK_THAT(std::string(), is_empty());
  CHECK_THAT(0.1 + 0.2, near(0.3));
  REQUIRE_THAT(7, !IsEven{});
  CHECK_THROWS_MATCHES(parse_digit("x"), std::invalid_argument, "bad digit");
  CHECK_THROWS_MATCHES(parse_digit("x"), std::logic_error, ends_with("'x'"));
  int runs = 0;
  // The first evaluation makes runs 1 and passes 10, which is over 9 and throws. A second
  // evaluation would throw as well, so only the count below can show it.
  REQUIRE_THROWS_MATCHES(checked(++runs + 9), std::out_of_range, "too big");
  CHECK(runs == 1);  // the expression ran once
}

TEST("matchers::fail") {
  using namespace testrun;
  const std::string name = "hello world";
  const std::vector<int> numbers{2, 3};
  INFO("the name is " << name.size() << " bytes");
  CHECK_THAT(name, contains("word"));
  CHECK_THAT(numbers, each(IsEven{}) || is_empty());
  SECTION("in a section") {
    CAPTURE(numbers.size());
    // The pattern is ill-formed, and the negation must not turn that into a pass.
    CHECK_THAT(name, !matches("("));
  }
  CHECK_THROWS_MATCHES(parse_digit("7"), std::invalid_argument, "bad digit");
  // The message fits, but std::out_of_range and std::invalid_argument are siblings under
  // std::logic_error, so the type does not.
  CHECK_THROWS_MATCHES(checked(12), std::invalid_argument, "too big");
  CHECK_THROWS_MATCHES(parse_digit("x"), std::invalid_argument, starts_with("digit"));
  // Fatal, unlike the checks above it, so the test ends here.
  REQUIRE_THAT(1.0 / 3, near(0.5));
  CHECK(false);  // never reached
}

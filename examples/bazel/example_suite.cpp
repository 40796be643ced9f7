// Twelve small tests over a string helper and some arithmetic, for `bazel test` with
// three shards. The frame's own main (`@testrun//:testrun_main`) runs them.
#include <string>
#include <vector>

#include "runner/testrun.hpp"

namespace {

// Starts with one empty part and opens another at each separator, so n separators give n + 1
// parts: "a," becomes "a" and "". Starting with one part also keeps back() valid for the first
// character.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Euclid's algorithm; a smaller first argument is swapped by the first step: (12, 18), (18, 12),
// (12, 6), (6, 0), giving 6.
int gcd(int a, int b) {
  return b == 0 ? a : gcd(b, a % b);
}

}  // namespace

TEST("split::empty_text_is_one_empty_part") {
  CHECK(split("", ',') == std::vector<std::string>{""});
}

TEST("split::no_separator") {
  CHECK(split("abc", ',') == std::vector<std::string>{"abc"});
}

TEST("split::two_parts") {
  CHECK(split("a,b", ',') == std::vector<std::string>{"a", "b"});
}

TEST("split::trailing_separator") {
  CHECK(split("a,", ',') == std::vector<std::string>{"a", ""});
}

TEST("split::only_separators") {
  CHECK(split(",,", ',').size() == 3u);
}

TEST("split::other_separator") {
  CHECK(split("a;b;c", ';').size() == 3u);
}

TEST("gcd::of_equal_numbers") {
  CHECK(gcd(7, 7) == 7);
}

TEST("gcd::with_zero") {
  CHECK(gcd(9, 0) == 9);
}

TEST("gcd::coprime") {
  CHECK(gcd(8, 15) == 1);
}

TEST("gcd::common_factor") {
  CHECK(gcd(12, 18) == 6);
}

TEST("arithmetic::approx") {
  // In binary doubles 0.1 + 0.2 is slightly above 0.3, so a plain == would fail.
  CHECK(0.1 + 0.2 == testrun::approx(0.3));
}

TEST("arithmetic::overflow_free_average") {
  const int a = 2'000'000'000;
  const int b = 2'000'000'002;
  // a + b would be 4'000'000'002, beyond a 32-bit int; the difference is only 2, and half of it is
  // added to a.
  CHECK(a + (b - a) / 2 == 2'000'000'001);
}

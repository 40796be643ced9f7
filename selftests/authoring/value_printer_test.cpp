// How failing checks show values: one table of values and the texts they must print as.
#include "runner/authoring/value_printer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runner/authoring/check.hpp"
#include "runner/authoring/registration.hpp"

namespace {

enum class Colour { Red = 2 };
enum Plain { Zero };

struct Streamed {
  int n;
};
std::ostream& operator<<(std::ostream& os, const Streamed& s) {
  return os << "Streamed#" << s.n;
}

struct Opaque {};

// A range whose element is itself: printing it never reaches a leaf.
struct SelfRange {
  const SelfRange* begin() const { return this; }
  const SelfRange* end() const { return this + 1; }
};

// 7 inside `Levels` vectors, one in the other.
template <int Levels>
auto nested() {
  if constexpr (Levels == 0) {
    return 7;
  } else {
    using Inner = decltype(nested<Levels - 1>());
    return std::vector<Inner>{nested<Levels - 1>()};
  }
}

volatile int VOLATILE_INT = 4;
volatile bool VOLATILE_FLAG = true;

struct Money {
  long cents;
};

struct PrintCase {
  const char* name;
  std::function<std::string()> print;
  std::string expected;
};

void PrintTo(const PrintCase& c, std::ostream* os) {
  *os << c.name;
}

template <class T>
std::function<std::string()> of(T value) {
  return [value] { return testrun::print_value(value); };
}

}  // namespace

template <>
struct testrun::ValuePrinter<Money> {
  static std::string print(const Money& m) { return std::to_string(m.cents / 100) + " EUR"; }
};

namespace {

class PrintValue : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintValue, ShowsTheValue) {
  EXPECT_EQ(GetParam().print(), GetParam().expected);
}

const int SOME_INT = 3;

INSTANTIATE_TEST_SUITE_P(
    Values, PrintValue,
    ::testing::Values(
        PrintCase{"string_escaped", of(std::string("a\"b\\c\n\t\x01")),
                  "\"a\\\"b\\\\c\\n\\t\\x01\""},
        PrintCase{"c_string", of("text"), "\"text\""},
        // Ill-formed UTF-8 byte by byte (a lone lead, a cut sequence, a stray continuation),
        // well-formed kept.
        PrintCase{"string_ill_formed", of(std::string("\xff \xc3 \xe2\x82 \x80")),
                  "\"\\xff \\xc3 \\xe2\\x82 \\x80\""},
        PrintCase{"string_utf8_kept", of(std::string("caf\xc3\xa9 \xe2\x82\xac")),
                  "\"caf\xc3\xa9 \xe2\x82\xac\""},
        PrintCase{"null_c_string", of(static_cast<const char*>(nullptr)), "nullptr"},
        PrintCase{"string_view_with_nul", of(std::string_view("a\0b", 3)), "\"a\\0b\""},
        PrintCase{"negative", of(-12), "-12"},
        PrintCase{"unsigned_max", of(std::numeric_limits<unsigned long long>::max()),
                  "18446744073709551615"},
        PrintCase{"double_shortest", of(0.1), "0.1"},
        PrintCase{"double_round_trip", of(0.1 + 0.2), "0.30000000000000004"},
        PrintCase{"float_shortest", of(0.1f), "0.1"},
        PrintCase{"double_infinity", of(std::numeric_limits<double>::infinity()), "inf"},
        PrintCase{"bool", of(false), "false"}, PrintCase{"char", of('x'), "'x'"},
        PrintCase{"char_escaped", of('\n'), "'\\n'"}, PrintCase{"char_quote", of('\''), "'\\''"},
        PrintCase{"char_high_byte", of('\xe9'), "'\\xe9'"},
        PrintCase{"nullptr", of(nullptr), "nullptr"},
        PrintCase{"null_pointer", of(static_cast<int*>(nullptr)), "nullptr"},
        PrintCase{"scoped_enum", of(Colour::Red), "(anonymous namespace)::Colour(2)"},
        PrintCase{"plain_enum", of(Zero), "(anonymous namespace)::Plain(0)"},
        PrintCase{"optional_empty", of(std::optional<int>()), "nullopt"},
        PrintCase{"optional_string", of(std::optional<std::string>("x")), "optional(\"x\")"},
        PrintCase{"pair", of(std::pair<int, std::string>(1, "a")), "(1, \"a\")"},
        PrintCase{"tuple", of(std::tuple<int, char, bool>(1, 'c', true)), "(1, 'c', true)"},
        PrintCase{"empty_tuple", of(std::tuple<>()), "()"},
        PrintCase{"vector", of(std::vector<int>{1, 2, 3}), "[1, 2, 3]"},
        PrintCase{"nested", of(std::vector<std::vector<std::string>>{{"a"}, {}}), "[[\"a\"], []]"},
        PrintCase{"map", of(std::map<std::string, int>{{"a", 1}, {"b", 2}}),
                  "{\"a\": 1, \"b\": 2}"},
        PrintCase{"streamed", of(Streamed{4}), "Streamed#4"},
        PrintCase{"customised", of(Money{1250}), "12 EUR"},
        PrintCase{"customised_in_range", of(std::vector<Money>{{100}}), "[1 EUR]"},
        PrintCase{"placeholder", of(Opaque{}), "<value of type (anonymous namespace)::Opaque>"},
        // Ten levels are shown, the eleventh is cut.
        PrintCase{"self_range", of(SelfRange{}),
                  std::string(10, '[') + "..." + std::string(10, ']')},
        // Ten levels, the innermost number the tenth, are shown whole; one more is cut.
        PrintCase{"nested_ten_levels", of(nested<9>()),
                  std::string(9, '[') + "7" + std::string(9, ']')},
        PrintCase{"nested_eleven_levels", of(nested<10>()),
                  std::string(10, '[') + "..." + std::string(10, ']')},
        PrintCase{"volatile_int", [] { return testrun::print_value(VOLATILE_INT); }, "4"},
        PrintCase{"volatile_bool", [] { return testrun::print_value(VOLATILE_FLAG); }, "true"},
        PrintCase{"null_pointer_to_volatile", of(static_cast<volatile int*>(nullptr)), "nullptr"}),
    [](const ::testing::TestParamInfo<PrintCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(PrintValue, PointerShowsTheAddress) {
  char expected[32];
  std::snprintf(expected, sizeof expected, "%p", static_cast<const void*>(&SOME_INT));
  EXPECT_EQ(testrun::print_value(&SOME_INT), expected);
}

// A printer that throws leaves the depth as it found it: later values print in full.
struct ThrowingPrinted {};

}  // namespace

template <>
struct testrun::ValuePrinter<ThrowingPrinted> {
  static std::string print(const ThrowingPrinted&) { throw std::runtime_error("no text"); }
};

namespace {

TEST(PrintValue, DepthRecoversAfterAThrowingPrinter) {
  for (int i = 0; i < 2 * testrun::detail::MAX_PRINT_DEPTH; ++i) {
    EXPECT_THROW(testrun::print_value(std::vector<ThrowingPrinted>(1)), std::runtime_error);
  }
  EXPECT_EQ(testrun::print_value(std::vector<int>{1}), "[1]");
}

// What a failing check would show of its comparison, printed while the operands live.
template <class L, class R>
std::string shown(testrun::detail::Comparison<L, R>&& seen) {
  return std::string(seen.passed ? "held " : "failed ") + testrun::print_value(seen.left) + " " +
         testrun::print_value(seen.right);
}

// The operands a check's decomposition holds for a volatile value print as a copy.
TEST(PrintValue, VolatileCheckOperandsPrint) {
  volatile int v = 3;
  EXPECT_EQ(shown((testrun::detail::Decomposer{} <= v) == 4), "failed 3 4");
  EXPECT_EQ(shown((testrun::detail::Decomposer{} <= 4) != v), "held 4 3");
}

// Row names of a table without names: zero-padded to the width of the count, so that
// byte order is row order.
TEST(PaddedIndex, PadsToTheWidthOfTheCount) {
  EXPECT_EQ(testrun::detail::padded_index(0, 1), "0");
  EXPECT_EQ(testrun::detail::padded_index(3, 10), "03");
  EXPECT_EQ(testrun::detail::padded_index(9, 10), "09");
  EXPECT_EQ(testrun::detail::padded_index(10, 100), "010");
  EXPECT_EQ(testrun::detail::padded_index(99, 100), "099");
}

}  // namespace

/*
 * Runs capability strings through expand_capability and compares the resulting bytes or the
 * failure text. Tables of Expansion values, built with ok() and failure(), feed one parameterised
 * test, grouped by language feature. Two further tests cover what a table cannot: a recursive walk
 * over every short string of an alphabet, and the independence of successive calls.
 */
#include "runner/terminal/terminfo_expand.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace testrun {
namespace {

struct Expansion {
  std::string capability;
  std::vector<std::int32_t> params;
  std::string expected;  // the bytes, or the failure text when `fails`
  bool fails = false;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter as its
// capability string in place of a dump of its bytes.
void PrintTo(const Expansion& e, std::ostream* os) {
  *os << '"' << e.capability << '"';
}

Expansion ok(std::string capability, std::vector<std::int32_t> params, std::string expected) {
  return {std::move(capability), std::move(params), std::move(expected), false};
}
Expansion failure(std::string capability, std::vector<std::int32_t> params, std::string text) {
  return {std::move(capability), std::move(params), std::move(text), true};
}

class ExpandCapability : public ::testing::TestWithParam<Expansion> {};

TEST_P(ExpandCapability, GivesExpectedBytesOrFailure) {
  const Expansion& e = GetParam();
  const auto result = expand_capability(e.capability, e.params);
  // The two outcomes are kept apart because value() and error() each belong to one of them. The
  // streamed messages are evaluated only when the assertion fails, that is, when the other
  // accessor applies.
  if (e.fails) {
    ASSERT_FALSE(result.ok()) << "expanded to \"" << result.value() << '"';
    EXPECT_EQ(result.error(), e.expected);
  } else {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), e.expected);
  }
}

// A real 256-colour foreground string: conditionals, comparison and arithmetic together.
const std::string SETAF_256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

// The stack is last in, first out, so nine pushed parameters print in reverse. A parameter that
// was not passed reads as 0, and surplus ones are accepted. %i adds one to the first two
// parameters only, turning 0, 9, 5 into 1, 10, 5, and a second %i adds one again.
INSTANTIATE_TEST_SUITE_P(
    PlainAndParameters, ExpandCapability,
    ::testing::Values(ok("\x1b[0m", {}, "\x1b[0m"), ok("\x1b[3%p1%dm", {2}, "\x1b[32m"),
                      ok("100%%", {}, "100%"),
                      ok("%p1%p2%p3%p4%p5%p6%p7%p8%p9%d%d%d%d%d%d%d%d%d",
                         {1, 2, 3, 4, 5, 6, 7, 8, 9}, "987654321"),
                      ok("%p3%d", {1}, "0"), ok("%p1%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "1"),
                      ok("%i%p1%d;%p2%d;%p3%d", {0, 9, 5}, "1;10;5"), ok("%i%i%p1%d", {0}, "2")));

// The colon lets '-' and '+' be read as flags and not as operators. A precision switches zero
// padding off, so "%05.2d" of 3 gives three spaces and "03". %c keeps the low byte, 322 becoming
// 66 or "B", and writes 0x80 when that byte is zero. The last case is exactly 65536 bytes long and
// must still be accepted.
INSTANTIATE_TEST_SUITE_P(
    NumberOutput, ExpandCapability,
    ::testing::Values(
        ok("%p1%d", {-5}, "-5"), ok("%p1%d", {INT_MIN}, "-2147483648"), ok("%p1%o", {8}, "10"),
        ok("%p1%x", {255}, "ff"), ok("%p1%X", {255}, "FF"), ok("%p1%x", {-1}, "ffffffff"),
        ok("%p1%o", {-1}, "37777777777"), ok("%p1%5d|", {42}, "   42|"),
        ok("%p1%:-5d|", {42}, "42   |"), ok("%p1%:+d", {42}, "+42"), ok("%p1%:+5d", {-3}, "   -3"),
        ok("%p1% d", {42}, " 42"), ok("%p1%#x", {255}, "0xff"), ok("%p1%#X", {255}, "0XFF"),
        ok("%p1%#x", {0}, "0"), ok("%p1%#o", {8}, "010"), ok("%p1%#o", {0}, "0"),
        ok("%p1%.3d", {7}, "007"), ok("%p1%5.3d", {-7}, " -007"), ok("%p1%05d", {-42}, "-0042"),
        ok("%p1%03x", {10}, "00a"), ok("%p1%05.2d", {3}, "   03"), ok("%p1%:-05d|", {3}, "3    |"),
        ok("%p1%.0d|", {0}, "|"), ok("%p1%:-#6x|", {255}, "0xff  |"),
        ok("%p1%:#-+ 5d|", {7}, "+7   |"), ok("%p1%2d", {12345}, "12345"), ok("%p1%c", {65}, "A"),
        ok("%p1%c", {0}, "\x80"), ok("%p1%c", {256 + 66}, "B"), ok("%p1%c", {256}, "\x80"),
        ok("%p1%65536d", {1}, std::string(65535, ' ') + "1")));

// Upper-case and lower-case variables are separate: with a = 1 and A = 2, pushing a and then A
// prints "21". A variable that was not set reads as 0, and so does the empty constant %{}.
INSTANTIATE_TEST_SUITE_P(
    ConstantsAndVariables, ExpandCapability,
    ::testing::Values(ok("%'A'%d", {}, "65"), ok("%'%'%c", {}, "%"), ok("%{42}%d", {}, "42"),
                      ok("%{}%d", {}, "0"), ok("%{2147483647}%d", {}, "2147483647"),
                      ok("%{7}%Pa%ga%ga%+%d", {}, "14"), ok("%{7}%PZ%gZ%d", {}, "7"),
                      ok("%{1}%Pa%{2}%PA%ga%gA%d%d", {}, "21"), ok("%ga%gZ%d%d", {}, "00")));

// The value pushed first is the left operand, so 7 and 3 give 4 for %-. Division truncates towards
// zero, and arithmetic wraps at 32 bits: 65536 times 65536 gives 0. %A, %O and %! treat only
// positive values as true, which is why !(-1) is 1. INT_MIN %m -1 is 0, although the matching
// division is a failure.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExpandCapability,
    ::testing::Values(
        ok("%{6}%{3}%+%d", {}, "9"), ok("%{7}%{3}%-%d", {}, "4"), ok("%{6}%{3}%*%d", {}, "18"),
        ok("%{7}%{3}%/%d", {}, "2"), ok("%{7}%{3}%m%d", {}, "1"), ok("%p1%p2%/%d", {-7, 2}, "-3"),
        ok("%p1%p2%m%d", {-7, 2}, "-1"), ok("%p1%p2%m%d", {INT_MIN, -1}, "0"),
        ok("%{6}%{3}%&%d", {}, "2"), ok("%{6}%{3}%|%d", {}, "7"), ok("%{6}%{3}%^%d", {}, "5"),
        ok("%p1%{1}%+%d", {INT_MAX}, "-2147483648"), ok("%p1%{1}%-%d", {INT_MIN}, "2147483647"),
        ok("%p1%p1%*%d", {65536}, "0"), ok("%{1}%{2}%<%d", {}, "1"), ok("%{1}%{2}%>%d", {}, "0"),
        ok("%{2}%{2}%=%d", {}, "1"), ok("%{1}%{2}%=%d", {}, "0"), ok("%p1%p2%A%d", {1, 1}, "1"),
        ok("%p1%p2%A%d", {1, -1}, "0"), ok("%p1%p2%O%d", {0, -1}, "0"),
        ok("%p1%p2%O%d", {0, 3}, "1"), ok("%p1%!%d", {0}, "1"), ok("%p1%!%d", {5}, "0"),
        ok("%p1%!%d", {-1}, "1"), ok("%p1%~%d", {0}, "-1"), ok("%p1%~%d", {-6}, "5")));

// %t takes any non-zero value as true, so -3 selects the branch, unlike in the logical operators.
// Skipping has to count nested conditionals: with {0, 1} the inner %e and %; are passed over and
// the outer %e gives "C". An else-if chain needs a single closing %;. In SETAF_256, colour 9 fails
// the test against 8, passes the one against 16 and prints "9" and 9 - 8 = 1, hence "91".
INSTANTIATE_TEST_SUITE_P(
    Conditionals, ExpandCapability,
    ::testing::Values(ok("%?%p1%tyes%eno%;", {1}, "yes"), ok("%?%p1%tyes%eno%;", {0}, "no"),
                      ok("%?%p1%tA%;B", {0}, "B"), ok("%?%p1%tA%;B", {-3}, "AB"),
                      ok("%?%p1%t%?%p2%tA%eB%;%eC%;.", {1, 1}, "A."),
                      ok("%?%p1%t%?%p2%tA%eB%;%eC%;.", {1, 0}, "B."),
                      ok("%?%p1%t%?%p2%tA%eB%;%eC%;.", {0, 1}, "C."),
                      ok("%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {1}, "one"),
                      ok("%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"),
                      ok("%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {3}, "other"),
                      // "%%" in a skipped branch is a literal, not the start of "%;".
                      ok("%?%p1%t%%;x%;y", {0}, "y"), ok("%?%p1%t%%;x%;y", {1}, "%;xy"),
                      ok(SETAF_256, {1}, "\x1b[31m"), ok(SETAF_256, {9}, "\x1b[91m"),
                      ok(SETAF_256, {200}, "\x1b[38;5;200m")));

// Width 2147483648 does not fit an int and fails while being read; 2147483647 fits but exceeds the
// output bound. That bound applies to the whole result, so two fields of 60000 fail together. An
// unknown byte is reported as the code point of the same value in UTF-8, 0xE9 as C3 A9.
INSTANTIATE_TEST_SUITE_P(
    Failures, ExpandCapability,
    ::testing::Values(
        failure("%p0", {}, "bad param number"), failure("%pa", {}, "bad param number"),
        failure("%p", {}, "bad param number"), failure("%d", {}, "stack is empty"),
        failure("%p1%+", {}, "stack is empty"), failure("%t", {}, "stack is empty"),
        failure("%Pa", {}, "stack is empty"), failure("%c", {}, "stack is empty"),
        failure("%p1%s", {}, "non-number on stack with %s"),
        failure("%p1%10s", {}, "non-number on stack with %s"), failure("%s", {}, "stack is empty"),
        failure("%p1%:5q", {}, "invalid format specifier"),
        failure("%p1%5.3.2d", {}, "invalid format specifier"),
        failure("%p1%5", {}, "invalid format specifier"),
        failure("%p1%2147483648d", {}, "format width overflow"),
        failure("%p1%.2147483648d", {}, "format precision overflow"),
        failure("%p1%2147483647d", {}, "expanded string too long"),
        failure("%p1%.100000d", {}, "expanded string too long"),
        failure("%p1%60000d%p1%60000d", {}, "expanded string too long"),
        failure("%'x", {}, "malformed character constant"),
        failure("%'ab'", {}, "malformed character constant"),
        failure("%{4a}", {}, "bad int constant"), failure("%{-1}", {}, "bad int constant"),
        failure("%{12", {}, "bad int constant"),
        failure("%{2147483648}", {}, "int constant too large"),
        failure("%{99999999999999999999}", {}, "int constant too large"),
        failure("%{1}%P1", {}, "bad variable name in %P"),
        failure("%P", {}, "bad variable name in %P"), failure("%g!", {}, "bad variable name in %g"),
        failure("%l", {}, "a non-str was used with %l"),
        failure("%z", {}, "unrecognized format option z"),
        failure("%\xe9", {}, "unrecognized format option \xc3\xa9"),
        failure("%{1}%{0}%/", {}, "division by zero in %/"),
        failure("%{1}%{0}%m", {}, "division by zero in %m"),
        failure("%p1%p2%/", {INT_MIN, -1}, "division overflow in %/"),
        failure("abc%", {}, "incomplete % sequence at end of string")));

// Every string of up to four characters from the language's alphabet expands or fails
// with a text, within the output bound (and, under the sanitizer build, without undefined
// behaviour such as an overflowing division).
TEST(ExpandCapabilityRobustness, EveryShortStringExpandsOrFails) {
  // These 24 characters give 346201 strings of length 0 to 4, so a longer alphabet or a greater
  // depth makes the test much slower.
  const std::string alphabet = "%p1{}'?te;d/m-!~:.9cPgaA";
  const std::vector<std::int32_t> params = {INT_MIN, -1};
  std::string text;
  // A lambda cannot name itself, so it receives itself as `self`; the recursive call needs the
  // explicit return type. `depth` equals the length of `text`.
  const auto visit = [&](auto& self, std::size_t depth) -> void {
    const auto result = expand_capability(text, params);
    if (result.ok()) {
      EXPECT_LE(result.value().size(), MAX_EXPANSION_BYTES);
    } else {
      EXPECT_FALSE(result.error().empty()) << text;
    }
    // Comes after the expansion, so strings of the full length are tested too.
    if (depth == 4)
      return;
    for (const char c : alphabet) {
      text.push_back(c);
      self(self, depth + 1);
      // `text` is shared by all levels and must be restored before the next character is tried.
      text.pop_back();
    }
  };
  visit(visit, 0);
}

TEST(ExpandCapabilityVariables, StartAtZeroForEveryExpansion) {
  // Leaves 5 and 6 in the variables; if they outlived the call, the next expansion would print
  // "65".
  ASSERT_TRUE(expand_capability("%{5}%PA%{6}%Pa", {}).ok());
  const auto again = expand_capability("%gA%ga%d%d", {});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), "00");
}

}  // namespace
}  // namespace testrun

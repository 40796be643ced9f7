// The matchers of CHECK_THAT and CHECK_THROWS_MATCHES as tables: what each accepts and how
// it describes itself, combined too, and the failure texts of both checks.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/authoring/check_that.hpp"
#include "runner/authoring/matchers.hpp"

namespace testrun::detail {
namespace {

// Both calls are held as std::function, which hides the types of value and matcher. That lets rows
// over strings, vectors, lists and numbers share one array.
struct MatcherCase {
  const char* name;
  std::function<bool()> match;
  bool expected;
  std::function<std::string()> describe;
  std::string description;
};

// A matcher that runs `match` on `value` and describes itself, as the check sees it.
template <class T, class M>
MatcherCase row(const char* name, T value, M matcher, bool expected, std::string description) {
  // The lambdas capture copies, because the matcher passed in is usually a temporary that is gone
  // by the time the loop calls them. A string literal arrives as a const char* and stays valid,
  // being static.
  return {name, [value, matcher] { return static_cast<bool>(matcher.match(value)); }, expected,
          [matcher] { return matcher.describe(); }, std::move(description)};
}

// Stands for a matcher a test's author writes. The rows use it alone, inside each() and any(), and
// under ! and &&, where its own words must appear unchanged in the combined description.
struct IsEven {
  bool match(int value) const { return value % 2 == 0; }
  std::string describe() const { return "is even"; }
};

TEST(Matchers, AcceptAndDescribe) {
  const std::string hello = "hello world";
  const std::vector<int> numbers{1, 2, 3};
  const std::vector<std::string> words{"apple", "avocado"};
  // A std::list has no random access, so the matchers used on it can rely on iteration alone.
  // Being empty, it also fixes the edge cases: each() holds for no elements, any() does not.
  const std::list<int> none;
  // A typed variable, because a bare nullptr would make row deduce std::nullptr_t instead of a
  // character pointer. A null pointer contains nothing, not even an error, whereas an empty string
  // still contains "".
  const char* null_text = nullptr;
  // Descriptions print text quoted and escaped, so the pattern \w\d is shown with each backslash
  // doubled. A combined matcher gets parentheses only when it is nested in another: !(a && b)
  // reads "not (a and b)", while a && !b reads "a and not b".
  const MatcherCase cases[] = {
      row("contains", hello, contains("wor"), true, "contains \"wor\""),
      row("contains_not", hello, contains("word"), false, "contains \"word\""),
      row("contains_empty_part", std::string(), contains(""), true, "contains \"\""),
      row("contains_in_char_pointer", "abc", contains(std::string("b")), true, "contains \"b\""),
      row("contains_in_null_pointer", null_text, contains("a"), false, "contains \"a\""),
      row("contains_element", numbers, contains(2), true, "contains 2"),
      row("contains_element_not", numbers, contains(4), false, "contains 4"),
      row("contains_text_element", words, contains("apple"), true, "contains \"apple\""),
      row("starts_with", hello, starts_with("hell"), true, "starts with \"hell\""),
      row("starts_with_not", hello, starts_with("world"), false, "starts with \"world\""),
      row("starts_with_longer", std::string("he"), starts_with("hello"), false,
          "starts with \"hello\""),
      row("ends_with", hello, ends_with("world"), true, "ends with \"world\""),
      row("ends_with_not", hello, ends_with("hello"), false, "ends with \"hello\""),
      row("ends_with_escapes", std::string("a\tb"), ends_with("\t"), false, "ends with \"\\t\""),
      row("matches_whole", hello, matches("h.*d"), true, "matches \"h.*d\""),
      row("matches_only_whole", hello, matches("world"), false, "matches \"world\""),
      row("matches_ecmascript", std::string("a1"), matches(R"(\w\d)"), true,
          "matches \"\\\\w\\\\d\""),
      row("is_empty_string", std::string(), is_empty(), true, "is empty"),
      row("is_empty_not", numbers, is_empty(), false, "is empty"),
      row("is_empty_list", none, is_empty(), true, "is empty"),
      row("has_size", numbers, has_size(3), true, "has size 3"),
      row("has_size_not", hello, has_size(3), false, "has size 3"),
      row("has_size_array", std::array<int, 2>{}, has_size(2), true, "has size 2"),
      row("each", words, each(starts_with("a")), true, "each element starts with \"a\""),
      row("each_not", numbers, each(IsEven{}), false, "each element is even"),
      row("each_of_none", none, each(IsEven{}), true, "each element is even"),
      row("any", numbers, any(IsEven{}), true, "any element is even"),
      row("any_of_none", none, any(IsEven{}), false, "any element is even"),
      row("any_combined", words, any(ends_with("o") || contains("pp")), true,
          "any element (ends with \"o\" or contains \"pp\")"),
      row("near", 0.1 + 0.2, near(0.3), true, "is near approx(0.3)"),
      row("near_not", 0.31, near(0.3), false, "is near approx(0.3)"),
      row("near_epsilon", 101, near(100).epsilon(0.01), true, "is near approx(100, epsilon 0.01)"),
      row("and", hello, starts_with("h") && !contains("z"), true,
          "starts with \"h\" and not contains \"z\""),
      row("and_not", hello, starts_with("h") && !contains("o"), false,
          "starts with \"h\" and not contains \"o\""),
      row("or", hello, starts_with("x") || ends_with("d"), true,
          "starts with \"x\" or ends with \"d\""),
      row("or_not", hello, starts_with("x") || ends_with("x"), false,
          "starts with \"x\" or ends with \"x\""),
      row("not_of_combined", hello, !(starts_with("h") && ends_with("d")), false,
          "not (starts with \"h\" and ends with \"d\")"),
      row("nested_groups", hello, (starts_with("x") || contains("lo")) && has_size(11), true,
          "(starts with \"x\" or contains \"lo\") and has size 11"),
      row("own_matcher", 4, IsEven{} && !IsEven{}, false, "is even and not is even"),
  };
  // The description is compared for rows that do not match too, since a failing check is where it
  // gets printed.
  for (const MatcherCase& c : cases) {
    EXPECT_EQ(c.match(), c.expected) << c.name;
    EXPECT_EQ(c.describe(), c.description) << c.name;
  }
}

// A pattern that is no regular expression fails every use, negated too, saying why.
TEST(Matchers, AnIllFormedPatternThrows) {
  // Each pattern leaves a different bracket open, so each must give its own reason.
  const struct {
    const char* pattern;
    const char* why;
  } cases[] = {
      {"(", "a parenthesis without its partner"},
      {"[a", "a [ without its ]"},
      {"a{1", "a { without its }"},
  };
  for (const auto& c : cases) {
    // print_text adds the quotes, so the first row expects: "(" is not a regular expression: a
    // parenthesis without its partner.
    const std::string text = print_text(c.pattern) + " is not a regular expression: " + c.why;
    // If a bad pattern merely answered false, its negation would answer true and a check on it
    // would pass. Both forms must therefore throw.
    for (const bool negated : {false, true}) {
      try {
        // The matcher is built and used inside the try, so the test does not depend on which of
        // the two steps throws.
        const bool held = negated ? (!matches(c.pattern)).match(std::string("a"))
                                  : matches(c.pattern).match(std::string("a"));
        // Reached only when nothing was thrown; without it such a pattern would slip through
        // unnoticed.
        ADD_FAILURE() << c.pattern << " held " << held;
      } catch (const std::invalid_argument& error) {
        // The text is a std::string, so what() is compared by content and not by address.
        EXPECT_EQ(error.what(), text) << c.pattern;
      }
    }
  }
}

// Never matches, so a plain check fails and has to ask for the description, whose exception must
// end up in the message. Negated, it matches, the check holds and the description's exception
// leaves no trace.
struct ThrowsOnDescribe {
  bool match(const std::string&) const { return false; }
  std::string describe() const { throw std::runtime_error("no words"); }
};

// Gives no verdict at all. Negating it must not make the check hold, so both the plain and the
// negated row expect a failure that quotes the exception.
struct ThrowsOnMatch {
  bool match(const std::string&) const { throw std::logic_error("cannot tell"); }
  std::string describe() const { return "tells"; }
};

TEST(Matchers, CheckThatFailureTexts) {
  // A made-up place in the source; none of the expected messages mentions it.
  const SourceSite site{"f.cpp", 1, 2};
  const std::string name = "hello world";
  // The checks run while this array is being initialised. An exception leaving check_that would
  // end the test before any row was compared, so errors from a matcher have to come back as a
  // message.
  const struct {
    const char* name;
    FailedCheck failed;
    std::string message;
  } cases[] = {
      {"holds",
       check_that(false, "CHECK_THAT(name, contains(\"world\"))", site, name, contains("world")),
       ""},
      {"fails",
       check_that(false, "CHECK_THAT(name, contains(\"word\"))", site, name, contains("word")),
       "CHECK_THAT(name, contains(\"word\")) failed\n  value: \"hello world\"\n"
       "  expected: contains \"word\""},
      {"range",
       check_that(true, "REQUIRE_THAT(v, has_size(2))", site, std::vector<int>{1, 2, 3},
                  has_size(2)),
       "REQUIRE_THAT(v, has_size(2)) failed\n  value: [1, 2, 3]\n  expected: has size 2"},
      {"describe_throws", check_that(false, "CHECK_THAT(name, m)", site, name, ThrowsOnDescribe{}),
       "CHECK_THAT(name, m) failed\n  value: \"hello world\"\n"
       "  expected: <describe() threw an exception of type std::runtime_error: no words>"},
      {"describe_throws_inside",
       check_that(false, "CHECK_THAT(name, m)", site, name, !ThrowsOnDescribe{}), ""},
      {"match_throws", check_that(false, "CHECK_THAT(name, m)", site, name, ThrowsOnMatch{}),
       "CHECK_THAT(name, m) failed\n  value: \"hello world\"\n  expected: tells\n"
       "  but the matcher threw an exception of type std::logic_error: cannot tell"},
      {"match_throws_negated",
       check_that(false, "CHECK_THAT(name, m)", site, name, !ThrowsOnMatch{}),
       "CHECK_THAT(name, m) failed\n  value: \"hello world\"\n  expected: not tells\n"
       "  but the matcher threw an exception of type std::logic_error: cannot tell"},
      {"ill_formed_regex",
       check_that(false, "CHECK_THAT(name, !matches(\"(\"))", site, name, !matches("(")),
       "CHECK_THAT(name, !matches(\"(\")) failed\n  value: \"hello world\"\n"
       "  expected: not matches \"(\"\n  but the matcher threw an exception of type "
       "std::invalid_argument: \"(\" is not a regular expression: a parenthesis without its "
       "partner"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failed.message, c.message) << c.name;
    // The result converts to true exactly when there is a message, so a row with an empty message
    // also asserts that the check held.
    EXPECT_EQ(static_cast<bool>(c.failed), !c.message.empty()) << c.name;
  }
}

TEST(Matchers, ThrowsMatchesFailureTexts) {
  const SourceSite site{"f.cpp", 1, 2};
  const char* text = "CHECK_THROWS_MATCHES(f(), E, m)";
  // The rows cover what can happen to the expression: the expected type with its message, another
  // type with its description, or both texts empty when nothing was thrown. Only the first kind
  // gets as far as the matcher.
  const struct {
    const char* name;
    ThrownSeen thrown;
    std::string message;
  } cases[] = {
      {"holds", {true, "bad digit 'x'", ""}, ""},
      {"other_message",
       {true, "stoi", ""},
       "CHECK_THROWS_MATCHES(f(), E, m) failed\n  expected an exception of type E whose "
       "message contains \"digit\"\n  but its message is \"stoi\""},
      {"other_type",
       {false, "", "of type std::out_of_range: stoi"},
       "CHECK_THROWS_MATCHES(f(), E, m) failed\n  expected an exception of type E whose "
       "message contains \"digit\"\n  but got an exception of type std::out_of_range: stoi"},
      {"nothing",
       {false, "", ""},
       "CHECK_THROWS_MATCHES(f(), E, m) failed\n  expected an exception of type E whose "
       "message contains \"digit\"\n  but nothing was thrown"},
  };
  for (const auto& c : cases) {
    // message_matcher turns plain text into a search for a part: "bad digit 'x'" contains "digit"
    // and gives no message, while "stoi" does not and is quoted in the failure.
    EXPECT_EQ(judge_thrown(false, text, site, "E", c.thrown, message_matcher("digit")).message,
              c.message)
        << c.name;
  }
  // The type is right here but the matcher cannot judge the message. The failure must show both
  // the message "x" and the matcher's own exception, so neither hides the other.
  EXPECT_EQ(judge_thrown(false, text, site, "E", {true, "x", ""}, ThrowsOnMatch{}).message,
            "CHECK_THROWS_MATCHES(f(), E, m) failed\n  expected an exception of type E whose "
            "message tells\n  but its message is \"x\"\n  and the matcher threw an exception "
            "of type std::logic_error: cannot tell");
}

}  // namespace
}  // namespace testrun::detail

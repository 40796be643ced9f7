/*
 * Checks how classify_outcome turns an expectation, an abort payload, time limits and a measured
 * time into one outcome, and how debug_quote escapes text for the failure messages. Small builders
 * make the descriptor, payloads and limits, and a table runs through their combinations.
 * Expectation and payload decide first, and time can only turn a passing result into a failure.
 * Two further tests cover a missing source path and the fixed limits of the unknown kind.
 */
#include "runner/execution/classify_outcome.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "runner/execution/debug_quote.hpp"

namespace testrun {
namespace {

using std::chrono::milliseconds;
using Kind = TestOutcome::Kind;

// The path, line and column end up in the "did not panic" message as tests/example.cpp:12:4, so
// changing them here breaks those rows.
TestDescriptor descriptor(ExpectedFailure expected, TestKind kind = TestKind::Integration) {
  TestDescriptor test;
  test.name = "t";
  test.source_path = "tests/example.cpp";
  test.start_line = 12;
  test.start_col = 4;
  test.expected_failure = std::move(expected);
  test.kind = kind;
  return test;
}

AbortPayload text(std::string t) {
  return AbortPayload{std::move(t), "text"};
}
// An empty first member marks a payload without readable text; the second member is then quoted in
// the message in its place.
AbortPayload non_text() {
  return AbortPayload{std::nullopt, "exception of type int"};
}

// Each pair is a warning and a critical time. The integration kind that descriptor defaults to is
// judged against 1000 ms as critical, and only when enforce is set.
TimeLimitSettings limits(bool enforce) {
  return TimeLimitSettings{{milliseconds(50), milliseconds(100)},
                           {milliseconds(500), milliseconds(1000)},
                           {milliseconds(500), milliseconds(1000)},
                           enforce};
}

// One row of inputs and the outcome wanted. No payload means the test body did not abort, no
// time_limits means time is not judged, and no exec_time means nothing was measured, which passes
// even under enforced limits.
struct Case {
  const char* what;
  ExpectedFailure expected;
  std::optional<AbortPayload> payload;
  std::optional<TimeLimitSettings> time_limits;
  std::optional<Duration> exec_time;
  TestOutcome want;
};

// The critical time itself already counts as exceeded: 1000 ms fails and 999 ms passes. With
// enforce off, 1200 ms still passes. An abort that was not expected stays a plain failure even at
// 5000 ms, while an expected abort counts as a pass first and then fails at 1000 ms. An empty
// expected message is contained in any text.
TEST(ClassifyOutcome, FollowsExpectationPayloadAndTimeRules) {
  const std::vector<Case> cases = {
      {"pass", ExpectedFailure::no(), std::nullopt, std::nullopt, std::nullopt, TestOutcome::ok()},
      {"abort", ExpectedFailure::no(), text("boom"), std::nullopt, std::nullopt,
       TestOutcome::failed()},
      {"non-text abort", ExpectedFailure::no(), non_text(), std::nullopt, std::nullopt,
       TestOutcome::failed()},
      {"expected abort", ExpectedFailure::yes(), text("boom"), std::nullopt, std::nullopt,
       TestOutcome::ok()},
      {"expected abort, non-text", ExpectedFailure::yes(), non_text(), std::nullopt, std::nullopt,
       TestOutcome::ok()},
      {"message contained", ExpectedFailure::with_message("needle"), text("a needle here"),
       std::nullopt, std::nullopt, TestOutcome::ok()},
      {"empty expected message", ExpectedFailure::with_message(""), text("x"), std::nullopt,
       std::nullopt, TestOutcome::ok()},
      {"message missing", ExpectedFailure::with_message("needle"), text("hay \"stack\"\n"),
       std::nullopt, std::nullopt,
       TestOutcome::failed_with_message("panic did not contain expected string\n"
                                        "      panic message: \"hay \\\"stack\\\"\\n\"\n"
                                        " expected substring: \"needle\"")},
      {"non-text payload", ExpectedFailure::with_message("ne\tedle"), non_text(), std::nullopt,
       std::nullopt,
       TestOutcome::failed_with_message("expected panic with string value,\n"
                                        " found non-string value: `exception of type int`\n"
                                        "     expected substring: \"ne\\tedle\"")},
      {"did not abort", ExpectedFailure::yes(), std::nullopt, std::nullopt, std::nullopt,
       TestOutcome::failed_with_message(
           "test did not panic as expected at tests/example.cpp:12:4")},
      {"did not abort with message", ExpectedFailure::with_message("m"), std::nullopt, std::nullopt,
       std::nullopt,
       TestOutcome::failed_with_message(
           "test did not panic as expected at tests/example.cpp:12:4")},
      {"enforced, at critical", ExpectedFailure::no(), std::nullopt, limits(true),
       milliseconds(1000), TestOutcome::time_limit_exceeded()},
      {"enforced, below critical", ExpectedFailure::no(), std::nullopt, limits(true),
       milliseconds(999), TestOutcome::ok()},
      {"reported only", ExpectedFailure::no(), std::nullopt, limits(false), milliseconds(1200),
       TestOutcome::ok()},
      {"failed stays failed when slow", ExpectedFailure::no(), text("boom"), limits(true),
       milliseconds(5000), TestOutcome::failed()},
      {"expected failure that passed is judged by time", ExpectedFailure::yes(), text("boom"),
       limits(true), milliseconds(1000), TestOutcome::time_limit_exceeded()},
      {"no time measured", ExpectedFailure::no(), std::nullopt, limits(true), std::nullopt,
       TestOutcome::ok()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_outcome(descriptor(c.expected), c.payload, c.time_limits, c.exec_time),
              c.want)
        << c.what;
  }
}

// Without a source path the message ends after "expected", with no " at " and no line or column.
TEST(ClassifyOutcome, NoPositionWithoutSourcePath) {
  TestDescriptor test = descriptor(ExpectedFailure::yes());
  test.source_path.clear();
  EXPECT_EQ(classify_outcome(test, std::nullopt, std::nullopt, std::nullopt),
            TestOutcome::failed_with_message("test did not panic as expected"));
}

// The limits passed in have no critical time above one second, yet 119 seconds passes. The unknown
// kind therefore ignores them and fails from 120 seconds on, the boundary included.
TEST(ClassifyOutcome, UnknownKindUsesFixedLimits) {
  const TestDescriptor test = descriptor(ExpectedFailure::no(), TestKind::Unknown);
  EXPECT_EQ(classify_outcome(test, std::nullopt, limits(true), std::chrono::seconds(119)),
            TestOutcome::ok());
  EXPECT_EQ(classify_outcome(test, std::nullopt, limits(true), std::chrono::seconds(120)),
            TestOutcome::time_limit_exceeded());
}

TEST(DebugQuote, EscapesSpecialAndNonPrintableCharacters) {
  EXPECT_EQ(debug_quote("plain"), "\"plain\"");
  // The explicit length of 13 keeps the embedded NUL and the g after it; built from the literal
  // alone, the string would end at the NUL.
  EXPECT_EQ(debug_quote(std::string("a\\b\"c\td\re\nf\0g", 13)), "\"a\\\\b\\\"c\\td\\re\\nf\\0g\"");
  EXPECT_EQ(debug_quote("\x1b[0m\x7f"), "\"\\u{1b}[0m\\u{7f}\"");
  // The printable é passes through as its two UTF-8 bytes, while the line separator U+2028 is
  // escaped although it is valid UTF-8.
  EXPECT_EQ(debug_quote("caf\xc3\xa9 \xe2\x80\xa8"), "\"caf\xc3\xa9 \\u{2028}\"");
  // A byte that is not valid UTF-8 comes out as the replacement character U+FFFD, whose encoding
  // is ef bf bd.
  EXPECT_EQ(debug_quote("bad \xff"), "\"bad \xef\xbf\xbd\"");
}

}  // namespace
}  // namespace testrun

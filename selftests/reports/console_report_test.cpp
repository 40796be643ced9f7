// The console output primitives: flushing, colour rules and the name lead-in.
#include "runner/reports/console_report.hpp"

#include <gtest/gtest.h>

#include "report_fixtures.hpp"

namespace testrun::selftest {
namespace {

TEST(PutWord, ColoursOnlyOnATerminalWithColourOn) {
  // The recorder writes colour changes as marks such as "<fg 2>" and "<reset>", and each flush as
  // "|", so one string checks both content and order.
  auto on = captured_output<RecordingTerminal>(true);
  put_word(on.output, true, "ok", colour::GREEN);
  EXPECT_EQ(on.target->text(), "<fg 2>ok<reset>|");

  auto off = captured_output<RecordingTerminal>(true);
  put_word(off.output, false, "ok", colour::GREEN);
  EXPECT_EQ(off.target->text(), "ok|");

  auto plain = captured_output();
  // An output that is no terminal gets the bare word even with colour on, and is still flushed
  // once.
  put_word(plain.output, true, "ok", colour::GREEN);
  EXPECT_EQ(plain.target->text(), "ok");
  EXPECT_EQ(plain.target->flushes(), 1);
}

TEST(PutWord, IgnoresATerminalThatCannotShowTheColour) {
  // The expected text still holds the colour, the word and the reset, so a terminal created with
  // this second argument false must not make put_word drop or cut short its output.
  auto out = captured_output<RecordingTerminal>(true, false);
  put_word(out.output, true, "FAILED", colour::RED);
  put_text(out.output, "\n");
  EXPECT_EQ(out.target->text(), "<fg 1>FAILED<reset>|\n|");
}

TEST(PutLeadIn, ShowsPaddedNameAndMode) {
  // Applies one change to a fresh descriptor, so a row differs from the default only in the fields
  // it sets.
  const auto with = [](auto change) {
    TestDescriptor test = make_test("name");
    change(test);
    return test;
  };
  // The width counts only when pad_name is set. "name" has 4 characters, so width 8 adds 4 spaces
  // before the usual one, and width 3 adds none and cuts nothing off.
  const struct {
    TestDescriptor test;
    std::size_t pad_width;
    const char* text;
  } cases[] = {
      {make_test("name"), 10, "test name ... "},
      {with([](auto& t) { t.pad_name = true; }), 8, "test name     ... "},
      {with([](auto& t) { t.pad_name = true; }), 3, "test name ... "},
      {with([](auto& t) { t.expected_failure = ExpectedFailure::yes(); }), 0,
       "test name - should panic ... "},
      {with([](auto& t) {
         // With both set, the expected failure decides the mode text and compile_fail is not
         // shown.
         t.expected_failure = ExpectedFailure::with_message("m");
         t.compile_fail = true;
       }),
       0, "test name - should panic ... "},
      {with([](auto& t) {
         // compile_fail in turn comes before no_run.
         t.compile_fail = true;
         t.no_run = true;
       }),
       0, "test name - compile fail ... "},
      {with([](auto& t) { t.no_run = true; }), 0, "test name - compile ... "},
      {with([](auto& t) {
         // An ignored test is not compiled on its own here, so the "compile" mode is left out.
         t.no_run = true;
         t.ignore = true;
       }),
       0, "test name ... "},
      {with([](auto& t) {
         // Padding goes between the name and the mode: 6 - 4 = 2 extra spaces, then " - compile".
         t.pad_name = true;
         t.no_run = true;
       }),
       6, "test name   - compile ... "},
  };
  for (const auto& c : cases) {
    auto out = captured_output();
    put_lead_in(out.output, c.test, c.pad_width);
    EXPECT_EQ(out.target->text(), c.text);
    EXPECT_EQ(out.target->flushes(), 1);
  }
}

// The notice names the time the run waited: the default text for the default minute, the
// real time for a shortened one.
TEST(LongRunningLine, NamesTheNoticeTime) {
  // The time is always in seconds, with a fraction only where needed: 1250 ms is 1.25 and two
  // minutes are 120. Only exactly one second takes the singular, so 0.5 is still "seconds".
  const struct {
    Duration notice;
    const char* line;
  } cases[] = {
      {ConsoleLayout{}.long_running_notice, "test t has been running for over 60 seconds\n"},
      {milliseconds(1250), "test t has been running for over 1.25 seconds\n"},
      {std::chrono::seconds(1), "test t has been running for over 1 second\n"},
      {milliseconds(500), "test t has been running for over 0.5 seconds\n"},
      {std::chrono::minutes(2), "test t has been running for over 120 seconds\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(long_running_line("t", c.notice), c.line);
}

// A sink that refuses its first write must surface as IoError from both functions, with or without
// colour.
TEST(PutPieces, PassOnSinkErrors) {
  auto out = captured_output<FailingSink>();
  EXPECT_THROW(put_text(out.output, "x"), IoError);
  EXPECT_THROW(put_word(out.output, true, "x", colour::RED), IoError);
}

}  // namespace
}  // namespace testrun::selftest

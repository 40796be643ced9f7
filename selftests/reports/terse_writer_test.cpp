// The terse console report, compared as whole outputs.
#include "runner/reports/terse_writer.hpp"

#include <gtest/gtest.h>

#include "report_fixtures.hpp"

namespace testrun::selftest {
namespace {

// A plain pointer, so one side of each "+" next to it must already be a std::string. It fits runs
// with no benchmarks, no filtered tests and no exec_time.
const char* const OK_LINE_TAIL = "0 measured; 0 filtered out\n\n";

// 200 results split into 87 + 87 + 26. A full line ends with the number of results so far and the
// planned total; the last, shorter line gets no count. The newline that opens the summary only
// ends that line, so no blank line stands between them.
TEST(TerseWriter, TwoHundredPassingTestsMakeFullLinesOf87) {
  auto out = captured_output();
  TerseWriter writer(std::move(out.output), {.parallel = true}, false);
  RunState state;
  state.total = 200;
  writer.run_started(200, std::nullopt);
  for (int i = 0; i < 200; ++i)
    finish_test(writer, state, make_test("t"), TestOutcome::ok());
  EXPECT_TRUE(writer.run_finished(state));
  const std::string expected = "\nrunning 200 tests\n" + std::string(87, '.') + " 87/200\n" +
                               std::string(87, '.') + " 174/200\n" + std::string(26, '.') +
                               "\ntest result: ok. 200 passed; 0 failed; 0 ignored; " +
                               OK_LINE_TAIL;
  EXPECT_EQ(out.target->text(), expected);
}

// The open line of dots is closed with its count before the failed test is named. That count is 3
// and not 4, because it covers only the results already on the line. The planned 4 comes from
// run_started, as state.total is not set here.
TEST(TerseWriter, FailureAfterThreeDotsEndsTheLineFirst) {
  auto out = captured_output<RecordingTerminal>();
  TerseWriter writer(std::move(out.output), {.colour_on = true, .parallel = true}, false);
  RunState state;
  writer.run_started(4, std::nullopt);
  for (const char* name : {"a", "b", "c"}) {
    finish_test(writer, state, make_test(name), TestOutcome::ok());
  }
  finish_test(writer, state, make_test("d"), TestOutcome::failed(), "boom");
  EXPECT_EQ(out.target->text(),
            "\nrunning 4 tests\n"
            "<fg 2>.<reset><fg 2>.<reset><fg 2>.<reset> 3/4\n"
            "d --- <fg 1>FAILED<reset>\n");
}

TEST(TerseWriter, FailuresNeverLeaveALineWithOnlyACount) {
  // First result a failure, a failure right after a full line, and failures in a row.
  auto out = captured_output();
  TerseWriter writer(std::move(out.output), {.parallel = true}, false);
  RunState state;
  writer.run_started(91, std::nullopt);
  // No dots are open yet, so the name is written at once, without a count before it.
  finish_test(writer, state, make_test("first"), TestOutcome::failed());
  // The earlier failure takes no room on the line, so 87 dots still fit, but it does count as a
  // result: 1 + 87 gives 88/91.
  for (int i = 0; i < 87; ++i)
    finish_test(writer, state, make_test("t"), TestOutcome::ok());
  // The full line has just ended with its count, so a second count here would stand alone on a
  // line.
  finish_test(writer, state, make_test("second"), TestOutcome::time_limit_exceeded());
  finish_test(writer, state, make_test("third"), TestOutcome::failed_with_message("m"));
  // After a failure a new line of marks starts; an ignored test is the single letter "i".
  finish_test(writer, state, ignored_test("skip", std::nullopt), TestOutcome::ignored());
  EXPECT_EQ(out.target->text(),
            "\nrunning 91 tests\n"
            "first --- FAILED\n" +
                std::string(87, '.') + " 88/91\n" +
                "second --- FAILED\n"
                "third --- FAILED\n"
                "i");
}

// The count 2/3 after one dot includes the failure before it. A test over its time limit is
// written as a plain FAILED and is not named in the closing sections, yet it is part of the 2
// failed and makes the run fail.
TEST(TerseWriter, FailuresSummaryAndTimeLimitFailures) {
  auto out = captured_output();
  TerseWriter writer(std::move(out.output), {.parallel = true}, false);
  RunState state;
  writer.run_started(3, std::nullopt);
  finish_test(writer, state, make_test("b"), TestOutcome::failed(), "boom");
  finish_test(writer, state, make_test("a"), TestOutcome::ok());
  finish_test(writer, state, make_test("slow"), TestOutcome::time_limit_exceeded(), "tick");
  state.exec_time = milliseconds(2500);
  EXPECT_FALSE(writer.run_finished(state));
  EXPECT_EQ(out.target->text(),
            "\nrunning 3 tests\n"
            "b --- FAILED\n"
            ". 2/3\n"
            "slow --- FAILED\n"
            "\nfailures:\n"
            "\n---- b stdout ----\nboom\n"
            "\nfailures:\n    b\n"
            "\ntest result: FAILED. 1 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 2.50s\n\n");
}

// The terse sections list only state.failures. With nothing but a time limit failure both headings
// are printed with no names or output, while the pretty writer gives such tests sections of their
// own.
TEST(TerseWriter, OnlyTimeLimitFailuresPrintAnEmptyFailuresSection) {
  auto out = captured_output();
  TerseWriter writer(std::move(out.output), {.parallel = true}, false);
  RunState state;
  // Counted without telling the writer, so no line of marks comes before the headings.
  state.count_result({0, make_test("slow"), TestOutcome::time_limit_exceeded(), {}, "tick"});
  EXPECT_FALSE(writer.run_finished(state));
  EXPECT_EQ(out.target->text(),
            "\nfailures:\n\nfailures:\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// The extra line needs both conditions: exactly one planned test and an ignore message. The other
// two rows each break one of them. It comes after the summary and its blank line.
TEST(TerseWriter, SingleIgnoredTestWithMessageGetsItsOwnLine) {
  const struct {
    std::size_t planned;
    std::optional<std::string> message;
    const char* tail;
  } cases[] = {
      {1, "slow", "test: only, ignore_message: slow\n\n"},
      {1, std::nullopt, ""},
      {2, "slow", ""},
  };
  for (const auto& c : cases) {
    auto out = captured_output();
    TerseWriter writer(std::move(out.output), {.parallel = true}, false);
    RunState state;
    // The planned number is given here and nowhere else, since state.total stays unset.
    writer.run_started(c.planned, std::nullopt);
    finish_test(writer, state, ignored_test("only", c.message), TestOutcome::ignored());
    writer.run_finished(state);
    const std::string running = c.planned == 1 ? "\nrunning 1 test\n" : "\nrunning 2 tests\n";
    EXPECT_EQ(out.target->text(), running + "i\ntest result: ok. 0 passed; 0 failed; 1 ignored; " +
                                      OK_LINE_TAIL + c.tail);
  }
}

// The newline that opens the "successes:" heading ends the line of dots, so no blank line comes
// between them.
TEST(TerseWriter, ShowOutputSuccessesSection) {
  auto out = captured_output();
  TerseWriter writer(std::move(out.output), {.parallel = true}, true);
  RunState state;
  finish_test(writer, state, make_test("a"), TestOutcome::ok(), "hi");
  writer.run_finished(state);
  // OK_LINE_TAIL is wrapped because two plain character pointers cannot be added.
  EXPECT_EQ(out.target->text(),
            ".\nsuccesses:\n\n---- a stdout ----\nhi\n\nsuccesses:\n    a\n"
            "\ntest result: ok. 1 passed; 0 failed; 0 ignored; " +
                std::string(OK_LINE_TAIL));
}

// The terse writer names a test at its start only if the descriptor asks for padding and tests run
// one at a time; with parallel runs other results could come in between.
TEST(TerseWriter, LeadInOnlyForPaddedNamesWithOneThread) {
  TestDescriptor padded = make_test("pad");
  padded.pad_name = true;
  const struct {
    TestDescriptor test;
    // The name "pad" is filled to the width of 6 with three spaces, and the separator brings one
    // more, which makes the four spaces before the dots.
    bool parallel;
    const char* text;
  } cases[] = {
      {make_test("plain"), false, ""},
      {padded, false, "test pad    ... "},
      {padded, true, ""},
  };
  for (const auto& c : cases) {
    auto out = captured_output();
    TerseWriter writer(std::move(out.output), {.pad_width = 6, .parallel = c.parallel}, false);
    writer.test_started(c.test);
    EXPECT_EQ(out.target->text(), c.text);
  }
}

TEST(TerseWriter, ListingTimeoutAndBenchmark) {
  auto out = captured_output();
  TerseWriter writer(std::move(out.output), {.parallel = true}, false);
  writer.discovery_started();
  for (const auto& test : suite_tests())
    writer.test_discovered(test, "test");
  // Unlike the pretty writer, this one prints no totals after the names.
  writer.discovery_finished({4, 0, 0});
  writer.test_timed_out(make_test("slow"));
  RunState state;
  // A benchmark gets a full line instead of a single mark. For two samples the median is their
  // mean, (10 + 30) / 2 = 20, and the spread is 30 - 10 = 20.
  finish_test(writer, state, make_test("b"), TestOutcome::benchmarked({10, 30}));
  EXPECT_EQ(out.target->text(),
            "coexists_with_morvantel_reorientation_on_clear: test\n"
            "emits_auto_pick_on_clean_startup: test\n"
            "rejects_mireth_wrapper_agent_type: test\n"
            "rejects_silently_when_handoff_child: test\n"
            "test slow has been running for over 60 seconds\n"
            "test b ... bench: 20 ns/iter, spread 20 ns\n");
}

TEST(TerseWriter, SinkErrorPropagates) {
  // With its default of 0 the sink fails on the first write, so even a single dot must be written
  // within the call for the error to surface there.
  auto out = captured_output<FailingSink>();
  TerseWriter writer(std::move(out.output), {.parallel = true}, false);
  RunState state;
  EXPECT_THROW(writer.test_finished({0, make_test("t"), TestOutcome::ok(), {}, ""}), IoError);
}

}  // namespace
}  // namespace testrun::selftest

// The pretty console report, compared as whole outputs.
#include "runner/reports/pretty_writer.hpp"

#include <gtest/gtest.h>

#include "report_fixtures.hpp"

namespace testrun::selftest {
namespace {

// Each pair holds the time where colour 3 starts and the time where colour 1 starts. The first
// pair serves Unit tests and the second Integration tests; Unknown tests follow none of them, as
// the 60 s and 120 s cases below show.
TimeLimitSettings default_limits() {
  return {{milliseconds(50), milliseconds(100)},
          {milliseconds(500), milliseconds(1000)},
          {milliseconds(500), milliseconds(1000)},
          false};
}

TEST(PrettyWriter, ParallelRunOfFourPassingTests) {
  auto out = captured_output();
  // Moving the output hands over ownership but leaves the target object where it is, so out.target
  // stays valid for as long as the writer lives.
  PrettyWriter writer(std::move(out.output), {.parallel = true}, false, std::nullopt);
  const auto tests = suite_tests();
  RunState state;
  state.total = 4;
  writer.run_started(4, std::nullopt);
  // The order differs from the registry order, so the result lines can match only if they follow
  // completion.
  for (const std::size_t i : {1, 0, 3, 2}) {
    writer.test_started(tests[i]);
    finish_test(writer, state, tests[i], TestOutcome::ok());
  }
  // The closing line adds "finished in" only when this is set, with two decimals: 840 ms becomes
  // 0.84s.
  state.exec_time = milliseconds(840);
  EXPECT_TRUE(writer.run_finished(state));
  EXPECT_EQ(out.target->text(),
            "\nrunning 4 tests\n"
            "test emits_auto_pick_on_clean_startup ... ok\n"
            "test coexists_with_morvantel_reorientation_on_clear ... ok\n"
            "test rejects_silently_when_handoff_child ... ok\n"
            "test rejects_mireth_wrapper_agent_type ... ok\n"
            "\ntest result: ok. 4 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\n");
}

TEST(PrettyWriter, OneThreadShowsTheLeadInWhileTheTestRuns) {
  auto out = captured_output<RecordingTerminal>();
  // With parallel left off, the name is written when the test starts and the result is added to
  // the same line later. In the parallel tests the whole line waits for the result.
  PrettyWriter writer(std::move(out.output), {.colour_on = true}, false, std::nullopt);
  RunState state;
  const TestDescriptor test = make_test("emits_auto_pick_on_clean_startup");
  writer.test_started(test);
  // Checked between start and finish, because the final text alone could not show when the lead-in
  // was written.
  EXPECT_EQ(out.target->text(), "test emits_auto_pick_on_clean_startup ... ");
  finish_test(writer, state, test, TestOutcome::ok());
  EXPECT_EQ(out.target->text(), "test emits_auto_pick_on_clean_startup ... <fg 2>ok<reset>\n");
}

TEST(PrettyWriter, LongRunningNoticeStandsAmongResultLines) {
  auto out = captured_output();
  PrettyWriter writer(std::move(out.output), {.parallel = true}, false, std::nullopt);
  RunState state;
  const TestDescriptor slow = make_test("slow");
  const TestDescriptor fast = make_test("fast");
  writer.test_started(slow);
  writer.test_started(fast);
  // The notice takes a full line of its own and does not replace the result: "slow" still gets its
  // result line when it finishes.
  writer.test_timed_out(slow);
  finish_test(writer, state, fast, TestOutcome::ok());
  finish_test(writer, state, slow, TestOutcome::ok());
  EXPECT_EQ(out.target->text(),
            "test slow has been running for over 60 seconds\n"
            "test fast ... ok\n"
            "test slow ... ok\n");
}

// Only a count of 1 drops the plural "s", so 0 reads "0 tests". The last seed is the largest
// 64-bit unsigned value, which a signed or narrower conversion would print wrongly.
TEST(PrettyWriter, RunningLineCountsAndSeed) {
  const struct {
    std::size_t count;
    std::optional<std::uint64_t> seed;
    const char* line;
  } cases[] = {
      {4, 42, "\nrunning 4 tests (shuffle seed: 42)\n"},
      {1, std::nullopt, "\nrunning 1 test\n"},
      {0, std::nullopt, "\nrunning 0 tests\n"},
      {2, 18446744073709551615u, "\nrunning 2 tests (shuffle seed: 18446744073709551615)\n"},
  };
  for (const auto& c : cases) {
    auto out = captured_output();
    PrettyWriter writer(std::move(out.output), {.parallel = true}, false, std::nullopt);
    writer.run_started(c.count, c.seed);
    EXPECT_EQ(out.target->text(), c.line);
  }
}

// Both limits include their own value: for an Integration test 499 ms stays plain, 500 ms gets
// colour 3 and 1000 ms gets colour 1. The leading space lies inside the coloured part.
TEST(PrettyWriter, TimeIsShownAndColouredByTheKindsLimits) {
  const struct {
    TestKind kind;
    bool colour_on;
    // Without limits the writer prints no time even when the result carries one. With limits but
    // no colour it prints the time plain.
    bool with_limits;
    std::optional<Duration> time;
    const char* line;
  } cases[] = {
      {TestKind::Integration, true, true, nanoseconds(4'200'000),
       "test t ... <fg 2>ok<reset> <0.004s>\n"},
      {TestKind::Integration, true, true, milliseconds(499),
       "test t ... <fg 2>ok<reset> <0.499s>\n"},
      {TestKind::Integration, true, true, milliseconds(500),
       "test t ... <fg 2>ok<reset><fg 3> <0.500s><reset>\n"},
      {TestKind::Integration, true, true, milliseconds(1000),
       "test t ... <fg 2>ok<reset><fg 1> <1.000s><reset>\n"},
      {TestKind::Unit, true, true, milliseconds(60),
       "test t ... <fg 2>ok<reset><fg 3> <0.060s><reset>\n"},
      {TestKind::Unknown, true, true, milliseconds(1000), "test t ... <fg 2>ok<reset> <1.000s>\n"},
      {TestKind::Unknown, true, true, std::chrono::seconds(60),
       "test t ... <fg 2>ok<reset><fg 3> <60.000s><reset>\n"},
      {TestKind::Unknown, true, true, std::chrono::seconds(120),
       "test t ... <fg 2>ok<reset><fg 1> <120.000s><reset>\n"},
      {TestKind::Integration, false, true, milliseconds(1200), "test t ... ok <1.200s>\n"},
      {TestKind::Integration, true, false, milliseconds(1200), "test t ... <fg 2>ok<reset>\n"},
      {TestKind::Integration, true, true, std::nullopt, "test t ... <fg 2>ok<reset>\n"},
  };
  for (const auto& c : cases) {
    auto out = captured_output<RecordingTerminal>();
    PrettyWriter writer(std::move(out.output), {.colour_on = c.colour_on, .parallel = true}, false,
                        c.with_limits ? std::optional(default_limits()) : std::nullopt);
    RunState state;
    // The empty string is the captured output; it is spelled out only to reach the time parameter
    // behind it.
    finish_test(writer, state, make_test("t", c.kind), TestOutcome::ok(), "", c.time);
    EXPECT_EQ(out.target->text(), c.line);
  }
}

// Blocks keep the order in which the tests finished, while the name list is sorted by bytes: "M"
// (0x4D) comes before "a" (0x61), and the first byte of the accented name (0xC3) comes last.
TEST(PrettyWriter, FailuresShowOutputInCompletionOrderAndNamesSorted) {
  auto out = captured_output();
  PrettyWriter writer(std::move(out.output), {.parallel = true}, false, std::nullopt);
  RunState state;
  state.total = 5;
  state.filtered_out = 2;
  finish_test(writer, state, make_test("zeta"), TestOutcome::failed(), "boom");
  // No captured output, so this test is in the name list but gets no block.
  finish_test(writer, state, make_test("alpha"), TestOutcome::failed(), "");
  // The byte 0xFF is not valid UTF-8 and appears as the replacement character EF BF BD. The
  // message follows the output directly as "note: m", with no line break between them.
  finish_test(writer, state, make_test("Mid"), TestOutcome::failed_with_message("m"), "x\xFF");
  // A block ends with one added newline whether or not the output has its own, so this output of a
  // single newline leaves two after the heading line.
  finish_test(writer, state, make_test("\xC3\xA9t\xC3\xA9"), TestOutcome::failed(), "\n");
  // Output of a passing test stays out of the report, because the writer's third argument is false
  // here.
  finish_test(writer, state, make_test("fine"), TestOutcome::ok(), "hidden");
  // 1.0749 s is shown as 1.07s.
  state.exec_time = nanoseconds(1'074'900'000);
  EXPECT_FALSE(writer.run_finished(state));
  EXPECT_EQ(out.target->text(),
            "test zeta ... FAILED\n"
            "test alpha ... FAILED\n"
            "test Mid ... FAILED\n"
            "test \xC3\xA9t\xC3\xA9 ... FAILED\n"
            "test fine ... ok\n"
            "\nfailures:\n"
            "\n"
            "---- zeta stdout ----\nboom\n"
            "---- Mid stdout ----\nx\xEF\xBF\xBDnote: m\n"
            "---- \xC3\xA9t\xC3\xA9 stdout ----\n\n\n"
            "\nfailures:\n"
            "    Mid\n    alpha\n    zeta\n    \xC3\xA9t\xC3\xA9\n"
            "\ntest result: FAILED. 1 passed; 4 failed; 0 ignored; 0 measured; 2 filtered out; "
            "finished in 1.07s\n\n");
}

TEST(PrettyWriter, FailuresWithoutOutputHaveNoBlock) {
  auto out = captured_output();
  PrettyWriter writer(std::move(out.output), {.parallel = true}, false, std::nullopt);
  RunState state;
  // The result goes straight to the state and the writer never hears of the test. The failure
  // still appears at the end, so the closing sections are built from the state and not from what
  // the writer saw earlier.
  state.count_result({0, make_test("quiet"), TestOutcome::failed(), std::nullopt, ""});
  writer.run_finished(state);
  // With no output to show, the first heading is followed directly by the second one with the
  // names. The time is absent because exec_time was not set.
  EXPECT_EQ(out.target->text(),
            "\nfailures:\n"
            "\nfailures:\n"
            "    quiet\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// Tests over their time limit are kept in a list apart from other failures. When that list alone
// has entries, the plain "failures:" sections are left out, but the run still counts as failed.
TEST(PrettyWriter, OnlyTimeLimitFailuresFailTheRun) {
  auto out = captured_output<RecordingTerminal>();
  PrettyWriter writer(std::move(out.output), {.colour_on = true, .parallel = true}, false,
                      default_limits());
  RunState state;
  // 1500 ms is past the 1000 ms limit for Integration, the default kind of make_test, so the time
  // gets colour 1.
  finish_test(writer, state, make_test("slow"), TestOutcome::time_limit_exceeded(), "tick",
              milliseconds(1500));
  EXPECT_FALSE(writer.run_finished(state));
  EXPECT_EQ(out.target->text(),
            "test slow ... <fg 1>FAILED (time limit exceeded)<reset><fg 1> <1.500s><reset>\n"
            "\nfailures (time limit exceeded):\n"
            "\n---- slow stdout ----\ntick\n"
            "\nfailures (time limit exceeded):\n"
            "    slow\n"
            "\ntest result: <fg 1>FAILED<reset>. 0 passed; 1 failed; 0 ignored; 0 measured; "
            "0 filtered out\n\n");
}

TEST(PrettyWriter, ShowOutputListsSuccessesEvenWhenThereAreNone) {
  {
    auto out = captured_output();
    // The third argument turns on the sections for passing tests. They follow the rules of the
    // failure sections: "a" has no output and so no block, and the names are sorted although "b"
    // finished first.
    PrettyWriter writer(std::move(out.output), {.parallel = true}, true, std::nullopt);
    RunState state;
    finish_test(writer, state, make_test("b"), TestOutcome::ok(), "hello\n");
    finish_test(writer, state, make_test("a"), TestOutcome::ok(), "");
    EXPECT_TRUE(writer.run_finished(state));
    EXPECT_EQ(out.target->text(),
              "test b ... ok\ntest a ... ok\n"
              "\nsuccesses:\n"
              "\n---- b stdout ----\nhello\n\n"
              "\nsuccesses:\n    a\n    b\n"
              "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
  }
  {
    // With nothing counted at all, both headings still appear and the run passes, since there are
    // no failures.
    auto out = captured_output();
    PrettyWriter writer(std::move(out.output), {.parallel = true}, true, std::nullopt);
    RunState state;
    EXPECT_TRUE(writer.run_finished(state));
    EXPECT_EQ(out.target->text(),
              "\nsuccesses:\n\nsuccesses:\n"
              "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
  }
}

TEST(PrettyWriter, IgnoredAndBenchmarkStatuses) {
  auto out = captured_output<RecordingTerminal>();
  PrettyWriter writer(std::move(out.output), {.colour_on = true, .parallel = true}, false,
                      std::nullopt);
  RunState state;
  finish_test(writer, state, ignored_test("plain", std::nullopt), TestOutcome::ignored());
  finish_test(writer, state, ignored_test("told", "slow"), TestOutcome::ignored());
  // The samples 3, 1, 2 have the median 2 and a spread of 3 - 1 = 2. The result is counted as
  // measured, not as passed.
  finish_test(writer, state, make_test("bench"), TestOutcome::benchmarked({3, 1, 2}));
  EXPECT_TRUE(writer.run_finished(state));
  EXPECT_EQ(out.target->text(),
            "test plain ... <fg 3>ignored<reset>\n"
            "test told ... <fg 3>ignored, slow<reset>\n"
            "test bench ... <fg 6>bench<reset>: 2 ns/iter, spread 2 ns\n"
            "\ntest result: <fg 2>ok<reset>. 0 passed; 0 failed; 2 ignored; 1 measured; "
            "0 filtered out\n\n");
}

TEST(PrettyWriter, Listing) {
  {
    auto out = captured_output<RecordingTerminal>();
    // Colour is on, yet the expected text has no colour marks: listing lines are written plain.
    PrettyWriter writer(std::move(out.output), {.colour_on = true}, false, std::nullopt);
    writer.discovery_started();
    for (const auto& test : suite_tests())
      writer.test_discovered(test, "test");
    writer.discovery_finished({4, 0, 0});
    EXPECT_EQ(out.target->text(),
              "coexists_with_morvantel_reorientation_on_clear: test\n"
              "emits_auto_pick_on_clean_startup: test\n"
              "rejects_mireth_wrapper_agent_type: test\n"
              "rejects_silently_when_handoff_child: test\n"
              "\n4 tests, 0 benchmarks\n");
  }
  // The blank line before the totals separates them from the names, so it is dropped when nothing
  // was found. The third count does not appear in the text, as the row with 1, 1, 1 shows.
  const struct {
    DiscoveryCounts counts;
    const char* text;
  } cases[] = {
      {{0, 0, 0}, "0 tests, 0 benchmarks\n"},
      {{1, 1, 1}, "\n1 test, 1 benchmark\n"},
      {{0, 2, 0}, "\n0 tests, 2 benchmarks\n"},
  };
  for (const auto& c : cases) {
    auto out = captured_output();
    PrettyWriter writer(std::move(out.output), ConsoleLayout{}, false, std::nullopt);
    writer.discovery_finished(c.counts);
    EXPECT_EQ(out.target->text(), c.text);
  }
}

TEST(PrettyWriter, SinkErrorEndsTheCallAndKeepsWhatWasWritten) {
  // One write may succeed, so the running line has to reach the sink in a single write. If it were
  // split, run_started would throw before the call under test.
  auto out = captured_output<FailingSink>(1);
  PrettyWriter writer(std::move(out.output), {.parallel = true}, false, std::nullopt);
  // A result line is one write: it fails whole, after the lines before it.
  writer.run_started(1, std::nullopt);
  EXPECT_THROW(writer.test_finished({0, make_test("t"), TestOutcome::ok(), std::nullopt, ""}),
               IoError);
  EXPECT_EQ(out.target->text(), "\nrunning 1 test\n");
}

}  // namespace
}  // namespace testrun::selftest

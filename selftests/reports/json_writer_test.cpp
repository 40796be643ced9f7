// The JSON event stream: exact lines, each also read back by a JSON parser.
#include "runner/reports/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "report_fixtures.hpp"

namespace testrun::selftest {
namespace {

// Every line must be one JSON object, and the text must end with a line feed.
std::vector<nlohmann::json> parse_lines(const std::string& text) {
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  // getline drops the line feed and gives no extra entry after the last one, so the number of
  // entries equals the number of events written.
  for (std::string line; std::getline(in, line);) {
    // parse throws on malformed JSON, which fails the calling test.
    lines.push_back(nlohmann::json::parse(line));
    EXPECT_TRUE(lines.back().is_object()) << line;
  }
  return lines;
}

TEST(JsonWriter, ListingOfTheSuite) {
  auto out = captured_output();
  // The writer takes over the output, but the target stays readable through out.target for the
  // checks that follow.
  JsonWriter writer(std::move(out.output), false);
  writer.discovery_started();
  for (const auto& test : suite_tests())
    writer.test_discovered(test, "test");
  // The three counts are tests, benchmarks and ignored. The line's total is the sum of the first
  // two, here 4 + 0.
  writer.discovery_finished({4, 0, 0});
  // The part that the four discovered lines share. It begins with the quote that closes the name
  // and ends just before the position fields.
  const std::string fields = R"(", "ignore": false, "ignore_message": "", )"
                             R"("source_path": "tests/auto_pick_integration.cpp", )";
  // Compared as text because spacing and field order are part of the format, and a JSON parser
  // would not notice a change in either.
  EXPECT_EQ(
      out.target->text(),
      "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
      R"({ "type": "test", "event": "discovered", "name": "coexists_with_morvantel_reorientation_on_clear)" +
          fields + R"("start_line": 277, "start_col": 4, "end_line": 277, "end_col": 50 })" + "\n" +
          R"({ "type": "test", "event": "discovered", "name": "emits_auto_pick_on_clean_startup)" +
          fields + R"("start_line": 140, "start_col": 4, "end_line": 140, "end_col": 36 })" + "\n" +
          R"({ "type": "test", "event": "discovered", "name": "rejects_mireth_wrapper_agent_type)" +
          fields + R"("start_line": 194, "start_col": 4, "end_line": 194, "end_col": 37 })" + "\n" +
          R"({ "type": "test", "event": "discovered", "name": "rejects_silently_when_handoff_child)" +
          fields + R"("start_line": 237, "start_col": 4, "end_line": 237, "end_col": 39 })" + "\n" +
          R"({ "type": "suite", "event": "completed", "tests": 4, "benchmarks": 0, "total": 4, "ignored": 0 })" +
          "\n");
  const auto lines = parse_lines(out.target->text());
  ASSERT_EQ(lines.size(), 6u);
  // Index 0 is the suite's discovery line, so index 2 is the second test, and the completed line
  // comes last at index 5.
  EXPECT_EQ(lines[2]["start_line"], 140);
  EXPECT_EQ(lines[5]["total"], 4);
}

TEST(JsonWriter, DiscoveredIgnoredBenchmarkWithEscapedPath) {
  auto out = captured_output();
  JsonWriter writer(std::move(out.output), false);
  // Quotes, a tab and backslashes each need an escape, spread over the name, the ignore message
  // and the path.
  TestDescriptor test = ignored_test("b \"q\"", "needs\tnet");
  test.source_path = "tests\\auto_pick_integration.cpp";
  writer.test_discovered(test, "benchmark");
  // The writer prints the counts it is given and does not tally them: one item was discovered, yet
  // the line says 1 test and 2 benchmarks. The total is 1 + 2 = 3; the ignored one is not added
  // again.
  writer.discovery_finished({1, 2, 1});
  EXPECT_EQ(
      out.target->text(),
      R"({ "type": "benchmark", "event": "discovered", "name": "b \"q\"", "ignore": true, )"
      R"("ignore_message": "needs\tnet", "source_path": "tests\\auto_pick_integration.cpp", )"
      R"("start_line": 0, "start_col": 0, "end_line": 0, "end_col": 0 })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 1, "benchmarks": 2, "total": 3, "ignored": 1 })"
      "\n");
  const auto lines = parse_lines(out.target->text());
  // Reading back must undo the escapes: a single backslash in the path and a real tab in the
  // message.
  EXPECT_EQ(lines[0]["source_path"], "tests\\auto_pick_integration.cpp");
  EXPECT_EQ(lines[0]["ignore_message"], "needs\tnet");
}

TEST(JsonWriter, RunLines) {
  auto out = captured_output();
  JsonWriter writer(std::move(out.output), false);
  RunState state;
  // Only these two counts are set by hand. finish_test keeps the passed, failed and ignored counts
  // in the state as it hands each result to the writer, and the last line prints them.
  state.total = 6;
  state.filtered_out = 1;
  writer.run_started(6, 42);
  writer.test_started(make_test("a"));
  writer.test_timed_out(make_test("a"));
  // "hidden" must not appear, since the test passed and the writer was created without showing
  // output.
  finish_test(writer, state, make_test("a"), TestOutcome::ok(), "hidden", std::chrono::seconds(2));
  finish_test(writer, state, make_test("b"), TestOutcome::failed(), "line\n\tq\"",
              milliseconds(500));
  // Without a time the line has no exec_time field at all, rather than a zero.
  finish_test(writer, state, make_test("c"), TestOutcome::failed_with_message("why \"so\""), "x");
  // An ignored test's reason goes into "message"; the next one has no reason and so no such field.
  finish_test(writer, state, ignored_test("d", "slow"), TestOutcome::ignored());
  finish_test(writer, state, ignored_test("e", std::nullopt), TestOutcome::ignored());
  // A test over its time limit is written as "failed" with a reason and adds to the failed count.
  // Its time keeps all nine decimals: 1'000'000'007 ns gives 1.000000007.
  finish_test(writer, state, make_test("f"), TestOutcome::time_limit_exceeded(), "late",
              nanoseconds(1'000'000'007));
  state.exec_time = nanoseconds(123456789);
  // False because three tests failed: b, c and f.
  EXPECT_FALSE(writer.run_finished(state));
  EXPECT_EQ(
      out.target->text(),
      R"({ "type": "suite", "event": "started", "test_count": 6, "shuffle_seed": 42 })"
      "\n"
      R"({ "type": "test", "event": "started", "name": "a" })"
      "\n"
      R"({ "type": "test", "event": "timeout", "name": "a" })"
      "\n"
      R"({ "type": "test", "name": "a", "event": "ok", "exec_time": 2 })"
      "\n"
      R"({ "type": "test", "name": "b", "event": "failed", "exec_time": 0.5, "stdout": "line\n\tq\"" })"
      "\n"
      R"({ "type": "test", "name": "c", "event": "failed", "stdout": "x", "message": "why \"so\"" })"
      "\n"
      R"({ "type": "test", "name": "d", "event": "ignored", "message": "slow" })"
      "\n"
      R"({ "type": "test", "name": "e", "event": "ignored" })"
      "\n"
      R"({ "type": "test", "name": "f", "event": "failed", "exec_time": 1.000000007, "stdout": "late", "reason": "time limit exceeded" })"
      "\n"
      R"({ "type": "suite", "event": "failed", "passed": 1, "failed": 3, "ignored": 2, "measured": 0, "filtered_out": 1, "exec_time": 0.123456789 })"
      "\n");
  const auto lines = parse_lines(out.target->text());
  // One suite start, two events for "a" before its result, six results and one suite end make ten
  // lines.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[4]["stdout"], "line\n\tq\"");
  EXPECT_EQ(lines[5]["message"], "why \"so\"");
  EXPECT_DOUBLE_EQ(lines[8]["exec_time"].get<double>(), 1.000000007);
}

TEST(JsonWriter, PassingOutputOnlyWithShowOutputAndDecoded) {
  auto hidden = captured_output();
  JsonWriter quiet(std::move(hidden.output), false);
  // Calls the writer directly, so no count changes. A time of 7 ns must be written in plain
  // decimals, not with an exponent.
  quiet.test_finished({0, make_test("a"), TestOutcome::ok(), nanoseconds(7), "hi"});
  EXPECT_EQ(hidden.target->text(),
            R"({ "type": "test", "name": "a", "event": "ok", "exec_time": 0.000000007 })"
            "\n");

  auto out = captured_output();
  JsonWriter writer(std::move(out.output), true);
  RunState state;
  writer.run_started(2, std::nullopt);
  writer.test_finished({0, make_test("b"), TestOutcome::ok(), std::nullopt, "bad\xFF\x1b"});
  // With showing on, empty output still gives no "stdout" field.
  writer.test_finished({1, make_test("c"), TestOutcome::ok(), std::nullopt, ""});
  // The state was never updated, so the counts are zero although two tests passed, and with no
  // exec_time set that field is left out too.
  writer.run_finished(state);
  EXPECT_EQ(
      out.target->text(),
      R"({ "type": "suite", "event": "started", "test_count": 2 })"
      "\n"
      R"({ "type": "test", "name": "b", "event": "ok", "stdout": "bad)"
      "\xEF\xBF\xBD"
      R"(\u001b" })"
      "\n"
      R"({ "type": "test", "name": "c", "event": "ok" })"
      "\n"
      R"({ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0 })"
      "\n");
  parse_lines(out.target->text());
}

TEST(JsonWriter, EverySpecialByteInANameAndOutput) {
  std::string all;
  // Covers all of ASCII, including the null byte, quote, backslash and DEL; a two-byte UTF-8
  // character and a slash follow.
  for (int b = 0; b < 0x80; ++b)
    all += static_cast<char>(b);
  all += "\xC3\xA9/";
  auto out = captured_output();
  JsonWriter writer(std::move(out.output), false);
  RunState state;
  finish_test(writer, state, make_test(all), TestOutcome::failed_with_message(all), all);
  const auto lines = parse_lines(out.target->text());
  // The text holds a raw line feed in three fields. Were one left unescaped, the object would be
  // split over several lines.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["name"], all);
  EXPECT_EQ(lines[0]["stdout"], all);
  EXPECT_EQ(lines[0]["message"], all);
}

TEST(JsonWriter, BenchmarkLine) {
  auto out = captured_output();
  JsonWriter writer(std::move(out.output), false);
  RunState state;
  // The numbers are samples in no order. Sorted they are 1, 2.5, 3, 4, so the median is (2.5 + 3)
  // / 2 = 2.75 and the deviation is the spread 4 - 1 = 3. The type is "bench" here, while
  // discovery says "benchmark".
  finish_test(writer, state, make_test("b"), TestOutcome::benchmarked({4, 1, 2.5, 3}));
  EXPECT_EQ(out.target->text(),
            R"({ "type": "bench", "name": "b", "median": 2.75, "deviation": 3 })"
            "\n");
}

TEST(JsonWriter, EachLineIsOneWriteWithoutColour) {
  // This target would record colour changes and flushes as marks, so their absence from the
  // expected text shows that the writer makes neither, even on a terminal.
  auto out = captured_output<RecordingTerminal>(true);
  JsonWriter writer(std::move(out.output), false);
  RunState state;
  writer.run_started(1, std::nullopt);
  finish_test(writer, state, make_test("a"), TestOutcome::failed());
  EXPECT_EQ(out.target->text(), R"({ "type": "suite", "event": "started", "test_count": 1 })"
                                "\n"
                                R"({ "type": "test", "name": "a", "event": "failed" })"
                                "\n");

  // The limit of 1000 is never reached; the sink serves to count writes.
  auto counted = captured_output<FailingSink>(1000);
  JsonWriter counting(std::move(counted.output), false);
  counting.run_started(1, 7);
  finish_test(counting, state, make_test("b"), TestOutcome::failed_with_message("m"), "out",
              milliseconds(3));
  counting.run_finished(state);
  // Three events, three writes: a line is built whole before it is sent, so output from elsewhere
  // cannot land in the middle of a write.
  EXPECT_EQ(counted.target->writes(), 3);

  auto failing = captured_output<FailingSink>();
  JsonWriter broken(std::move(failing.output), false);
  EXPECT_THROW(broken.discovery_started(), IoError);
}

}  // namespace
}  // namespace testrun::selftest

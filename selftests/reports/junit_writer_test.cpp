// The one-line XML report: exact documents, names by kind, and well-formedness checked by
// an XML parser for hostile output and messages.
#include "runner/reports/junit_writer.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "report_fixtures.hpp"
#include "runner/reports/junit_names.hpp"

namespace testrun::selftest {
namespace {

// run_started writes the declaration and run_finished the rest, so a test that skips run_started
// expects no declaration.
const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The closing part carries the document's only line feed.
const std::string TAIL = "<system-out/><system-err/></testsuite></testsuites>\n";

// Start of the suite in the default form, with its fixed names and the space before ">". The
// fuller form differs in both, so its test spells the text out.
std::string suite_open(int failures, int tests, int skipped) {
  return "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
         std::to_string(failures) + "\" tests=\"" + std::to_string(tests) + "\" skipped=\"" +
         std::to_string(skipped) + "\" >";
}

// Runs the results through a writer and returns the whole document.
struct Result {
  TestDescriptor test;
  TestOutcome outcome;
  std::string output;
  // Without a value the document says time="0".
  std::optional<Duration> time;
};
std::string document(const std::vector<Result>& results, bool show_output = false,
                     JunitDetail detail = {}, std::optional<Duration> suite_time = {}) {
  auto out = captured_output();
  JunitWriter writer(std::move(out.output), show_output, std::move(detail));
  RunState state;
  state.exec_time = suite_time;
  // The "tests" count in the header comes from this total, not from the number of results the
  // writer holds. Failures and skips are counted by finish_test.
  state.total = results.size();
  writer.run_started(results.size(), std::nullopt);
  // Starting a test must write nothing: no expected document shows a trace of this call. An empty
  // run needs a made-up test to make it.
  writer.test_started(results.empty() ? make_test("x") : results[0].test);
  for (const Result& r : results)
    finish_test(writer, state, r.test, r.outcome, r.output, r.time);
  // The header holds counts and comes before the test cases, so the results are held back until
  // this call writes them.
  writer.run_finished(state);
  return out.target->text();
}

// Output of a command, or empty with the status when it fails.
struct CommandResult {
  int status;
  std::string output;
};
// Saves the document to a temporary file, runs xmllint on it and returns the exit status with all
// that was printed. The output is kept on failure too, so a test can show why parsing failed. The
// status is -1 if the process did not exit normally.
CommandResult run_xmllint(const std::vector<std::string>& args, const std::string& xml) {
  // mkstemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char path[] = "/tmp/junit_selftest_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // Only the unique name is needed; the file is opened again by name below.
  close(fd);
  // The temporary stream closes at the end of this statement, so the whole document is on disk
  // before xmllint starts.
  std::ofstream(path, std::ios::binary) << xml;
  std::string command = XMLLINT_PATH;
  // The quotes keep the shell from reading the brackets and parentheses of an XPath. An argument
  // must therefore hold no single quote itself.
  for (const std::string& arg : args)
    command += " '" + arg + "'";
  command += " ";
  command += path;
  // Joins the error stream to the pipe, since the parser's complaints go there.
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  // Reads until the pipe is at its end, so the command cannot block on a full pipe while pclose
  // waits for it.
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    output.append(buffer.data(), n);
  }
  // Waits for the command to end, which must happen before the file it reads is removed.
  const int status = pclose(pipe);
  unlink(path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(JunitWriter, FourPassingTestsWithoutTimes) {
  const auto tests = suite_tests();
  std::vector<Result> results;
  // Finishing out of order shows that test cases appear in the order they finished, not sorted by
  // name or position. The output "x" of these passing tests must not show.
  for (const std::size_t i : {3, 1, 0, 2})
    results.push_back({tests[i], TestOutcome::ok(), "x", {}});
  std::string expected = DECLARATION + suite_open(0, 4, 0);
  for (const std::size_t i : {3, 1, 0, 2}) {
    expected += "<testcase classname=\"integration\" name=\"" + tests[i].name + "\" time=\"0\"/>";
  }
  EXPECT_EQ(document(results), expected + TAIL);
}

TEST(JunitWriter, EveryOutcomeKind) {
  // A unit test's name is split at "::", so the benchmark gets class "b" behind the "benchmark::"
  // prefix and the name "speed".
  TestDescriptor bench = make_test("b::speed", TestKind::Unit);
  const std::string doc =
      document({{make_test("ok"), TestOutcome::ok(), "", milliseconds(500)},
                {make_test("shown"), TestOutcome::ok(), "hi", {}},
                {make_test("fail"), TestOutcome::failed(), "a\nb", nanoseconds(7)},
                {make_test("quiet"), TestOutcome::failed(), "", {}},
                {make_test("msg"), TestOutcome::failed_with_message("said \"no\"\n<&>"), "", {}},
                {make_test("late"), TestOutcome::time_limit_exceeded(), "never shown",
                 std::chrono::seconds(2)},
                {ignored_test("skip", "slow"), TestOutcome::ignored(), "", {}},
                {bench, TestOutcome::benchmarked({1}), "", milliseconds(1500)}},
               true);
  // The 4 failures are fail, quiet, msg and late. The skipped test is counted among the 8 tests
  // but gets no test case in this form, and the output of the late test is dropped.
  EXPECT_EQ(
      doc,
      DECLARATION + suite_open(4, 8, 1) +
          R"(<testcase classname="integration" name="ok" time="0.5"/>)"
          R"(<testcase classname="integration" name="shown" time="0"><system-out><![CDATA[hi]]></system-out></testcase>)"
          R"(<testcase classname="integration" name="fail" time="0.000000007"><failure type="assert"/><system-out><![CDATA[a]]>&#xA;<![CDATA[b]]></system-out></testcase>)"
          R"(<testcase classname="integration" name="quiet" time="0"><failure type="assert"/></testcase>)"
          R"(<testcase classname="integration" name="msg" time="0"><failure message="said &quot;no&quot;&#xA;&lt;&amp;&gt;" type="assert"/></testcase>)"
          R"(<testcase classname="integration" name="late" time="2"><failure type="timeout"/></testcase>)"
          R"(<testcase classname="benchmark::b" name="speed" time="1.5" />)" +
          TAIL);
  EXPECT_EQ(run_xmllint({"--noout"}, doc).status, 0);
}

TEST(JunitWriter, PassingOutputNeedsShowOutput) {
  EXPECT_EQ(document({{make_test("a"), TestOutcome::ok(), "hi", {}}}, false),
            DECLARATION + suite_open(0, 1, 0) +
                R"(<testcase classname="integration" name="a" time="0"/>)" + TAIL);
}

TEST(JunitWriter, FailingOutputAsCdata) {
  // The document must stay on one line, and a CDATA section cannot hold a character reference. So
  // a section is closed at a line feed, "&#xA;" is written and a new section opened; line feeds in
  // a row share one gap. A "]]>" in the output would end its section early, so it is split after
  // "]]", and "<?" is split between its two characters.
  const struct {
    std::string output;
    const char* system_out;
  } cases[] = {
      {"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"end ]]> here", "<![CDATA[end ]]]]><![CDATA[> here]]>"},
      {"<?pi?>", "<![CDATA[<]]><![CDATA[?pi?>]]>"},
  };
  for (const auto& c : cases) {
    const std::string doc = document({{make_test("t"), TestOutcome::failed(), c.output, {}}});
    EXPECT_EQ(
        doc,
        DECLARATION + suite_open(1, 1, 0) +
            R"(<testcase classname="integration" name="t" time="0"><failure type="assert"/><system-out>)" +
            c.system_out + "</system-out></testcase>" + TAIL);
    EXPECT_EQ(run_xmllint({"--noout"}, doc).status, 0) << doc;
  }
}

TEST(JunitWriter, HostileTextStaysWellFormedAndReadsBack) {
  // The control bytes 1 to 31; the null byte is added below with an explicit length, because a
  // plain literal would end at it.
  std::string controls;
  for (int b = 1; b < 0x20; ++b)
    controls += static_cast<char>(b);
  // Mixes colour codes, both CDATA marks, "<?", two bytes that are invalid as UTF-8, and the bytes
  // EF BF BE, which are valid UTF-8 for a character that XML forbids.
  const std::string output = "\x1b[31mred\x1b[0m ]]> <? \xFF\xC3 " + controls +
                             std::string("\0", 1) + " \xEF\xBF\xBE\n<![CDATA[\nend";
  const std::string message =
      "panic did not contain expected string\n      panic message: "
      "\"a & b < c\"\n expected substring: \"\t\x1b\r\"";
  TestDescriptor unit = make_test("mod::na\"me<&>\n", TestKind::Unit);
  const std::string doc = document({{unit, TestOutcome::failed_with_message(message), output, {}},
                                    {make_test("shown\x01"), TestOutcome::ok(), output, {}}},
                                   true);
  // The first line feed found is the last character, so none from a name, message or output got
  // through raw.
  EXPECT_EQ(doc.find('\n'), doc.size() - 1);
  const auto lint = run_xmllint({"--noout"}, doc);
  EXPECT_EQ(lint.status, 0) << lint.output;

  // The parser's view of a value; xmllint ends what it prints with a line feed.
  const auto read = [&](const std::string& xpath) {
    // Asks xmllint for the value after it has resolved references and joined sections, so the
    // comparison is with the text and not with its encoding.
    std::string value = run_xmllint({"--xpath", xpath}, doc).output;
    if (!value.empty() && value.back() == '\n')
      value.pop_back();
    return value;
  };
  // A parser turns raw tabs and line breaks in an attribute into spaces. That they come back
  // unchanged shows they were written as references. XML 1.0 has no way to hold the escape
  // character, so it appears as the visible text "#x1B".
  EXPECT_EQ(read("string(//failure/@message)"),
            "panic did not contain expected string\n      panic message: \"a & b < c\"\n "
            "expected substring: \"\t#x1B\r\"");
  EXPECT_EQ(read("string((//testcase)[1]/@name)"), "na\"me<&>\n");
  EXPECT_EQ(read("string((//testcase)[2]/@name)"), "shown#x01");
  // Each invalid byte becomes its own U+FFFD, and forbidden characters become text such as "#x01"
  // or "#xFFFE". The carriage return after "#x0C" comes back as a line feed, because an XML parser
  // normalises raw line ends and CDATA allows no reference to prevent it.
  EXPECT_EQ(read("string((//system-out)[1])"),
            "#x1B[31mred#x1B[0m ]]> <? \xEF\xBF\xBD\xEF\xBF\xBD #x01#x02#x03#x04#x05#x06#x07#x08"
            "\t\n#x0B#x0C\n#x0E#x0F#x10#x11#x12#x13#x14#x15#x16#x17#x18#x19#x1A#x1B#x1C#x1D#x1E"
            "#x1F#x00 #xFFFE\n<![CDATA[\nend");
}

TEST(JunitWriter, RunFinishedEmptiesTheResults) {
  auto out = captured_output();
  JunitWriter writer(std::move(out.output), false);
  // The total stays 0, so the header says tests="0" even while one test case is listed.
  RunState state;
  finish_test(writer, state, make_test("a"), TestOutcome::ok());
  EXPECT_TRUE(writer.run_finished(state));
  // The second call writes a complete but empty suite: the result of "a" was dropped after the
  // first. It returns true again, since nothing has failed.
  EXPECT_TRUE(writer.run_finished(state));
  EXPECT_EQ(out.target->text(), suite_open(0, 0, 0) +
                                    R"(<testcase classname="integration" name="a" time="0"/>)" +
                                    TAIL + suite_open(0, 0, 0) + TAIL);
}

TEST(JunitWriter, DiscoveryIsNotSupported) {
  auto out = captured_output();
  JunitWriter writer(std::move(out.output), false);
  // Passes only if the call throws IoError with exactly this text; another type of exception
  // leaves the helper and fails the test.
  const auto expect_refusal = [](auto call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      EXPECT_STREQ(error.what(), "not yet implemented!");
    }
  };
  expect_refusal([&] { writer.discovery_started(); });
  expect_refusal([&] { writer.test_discovered(make_test("a"), "test"); });
  expect_refusal([&] { writer.discovery_finished({}); });
  // The refusal must come before any output, or a partial document would remain.
  EXPECT_EQ(out.target->text(), "");
}

TEST(JunitWriter, SinkErrorPropagates) {
  // The sink takes two writes: the declaration from run_started and "<testsuites>" from
  // run_finished. The third, the suite's start tag, fails.
  auto out = captured_output<FailingSink>(2);
  JunitWriter writer(std::move(out.output), false);
  RunState state;
  writer.run_started(0, std::nullopt);
  EXPECT_THROW(writer.run_finished(state), IoError);
  EXPECT_EQ(out.target->text(), DECLARATION + "<testsuites>");
}

TEST(JunitNames, ByKind) {
  // Unit names are split at the last "::", found by scanning from the left without overlap, so
  // "a:::b" gives "a" and ":b". Without one the class is "root". Integration and unknown tests
  // keep the whole name. Documentation names need exactly one " - ", and both sides are trimmed;
  // with none, or with two as in "a - b - c", the whole name goes under "doc".
  const struct {
    TestKind kind;
    const char* name;
    const char* class_name;
    const char* test_name;
  } cases[] = {
      {TestKind::Unit, "alpha::beta::gamma", "alpha::beta", "gamma"},
      {TestKind::Unit, "solo", "root", "solo"},
      {TestKind::Unit, "a:::b", "a", ":b"},
      {TestKind::Unit, "a::", "a", ""},
      {TestKind::Integration, "x::y", "integration", "x::y"},
      {TestKind::Unknown, "x::y", "unknown", "x::y"},
      {TestKind::Doc, "guide.md - Intro (line 7)", "guide.md", "Intro (line 7)"},
      {TestKind::Doc, "  left  -  right \t", "left", "right"},
      {TestKind::Doc, "no separator", "doc", "no separator"},
      {TestKind::Doc, "a - b - c", "doc", "a - b - c"},
  };
  for (const auto& c : cases) {
    const JunitNames names = junit_names(make_test(c.name, c.kind));
    EXPECT_EQ(names.class_name, c.class_name) << c.name;
    EXPECT_EQ(names.test_name, c.test_name) << c.name;
  }
}

// The C++ conventions' document: every outcome with what CI servers show of it.
TEST(JunitWriter, TheFullerDocumentOfEveryOutcomeKind) {
  using std::chrono::milliseconds;
  // The flag selects the fuller form, and the text takes the place of "test" as suite name and
  // package.
  const JunitDetail detail{true, "json_tests"};
  const std::string doc = document(
      {{make_test("a::ok", TestKind::Unit), TestOutcome::ok(), "", milliseconds(500)},
       {make_test("a::fail", TestKind::Unit), TestOutcome::failed(), "\n\nfirst\nsecond <&>\n",
        milliseconds(2)},
       {make_test("a::msg", TestKind::Unit),
        TestOutcome::failed_with_message("said \"no\"\nthen more"), "out", milliseconds(3)},
       {make_test("a::quiet", TestKind::Unit), TestOutcome::failed(), "", milliseconds(1)},
       {make_test("a::late", TestKind::Unit), TestOutcome::time_limit_exceeded(), "",
        std::chrono::seconds(2)},
       {ignored_test("a::skip", "no db"), TestOutcome::ignored(), "", {}}},
      false, detail, milliseconds(2500));
  // In this form a failure's message attribute is only the first line that isn't blank, taken from
  // the failure message or, without one, from the output: "\n\nfirst\n..." gives "first". The full
  // text follows in the element's body. Skipped tests now get a test case with their reason.
  // "a::skip" is not a unit test, so its name stays whole under "integration".
  EXPECT_EQ(
      doc,
      DECLARATION +
          R"(<testsuites><testsuite name="json_tests" package="json_tests" id="0" errors="0" failures="4" tests="6" skipped="1" time="2.5">)"
          R"(<testcase classname="a" name="ok" time="0.5"/>)"
          R"(<testcase classname="a" name="fail" time="0.002"><failure message="first" type="assert">&#xA;&#xA;first&#xA;second &lt;&amp;&gt;&#xA;</failure><system-out><![CDATA[]]>&#xA;&#xA;<![CDATA[first]]>&#xA;<![CDATA[second <&>]]>&#xA;<![CDATA[]]></system-out></testcase>)"
          R"(<testcase classname="a" name="msg" time="0.003"><failure message="said &quot;no&quot;" type="assert">said &quot;no&quot;&#xA;then more</failure><system-out><![CDATA[out]]></system-out></testcase>)"
          R"(<testcase classname="a" name="quiet" time="0.001"><failure message="" type="assert"></failure></testcase>)"
          R"(<testcase classname="a" name="late" time="2"><failure message="time limit exceeded" type="timeout"/></testcase>)"
          R"(<testcase classname="integration" name="a::skip" time="0"><skipped message="no db"/></testcase>)" +
          TAIL);
  EXPECT_EQ(run_xmllint({"--noout"}, doc).status, 0);
}

TEST(JunitNames, KeepingCasesWhole) {
  // case_at is the index where the case part begins, with 0 for none. In "table::rows::one::1" the
  // case starts at 5 + 2 + 4 + 2 = 13, so "one::1" stays whole although it holds a "::". Without a
  // position, a "::" inside <>, () or [] is passed over, while a stray ">" must not hide the
  // separators around it.
  const struct {
    const char* name;
    std::size_t case_at;
    const char* class_name;
    const char* test_name;
  } cases[] = {
      {"convert::number_round_trip::std::int64_t", 28, "convert::number_round_trip",
       "std::int64_t"},
      {"table::rows::one::1", 13, "table::rows", "one::1"},
      {"types::four_bytes::std::pair<short, short>", 19, "types::four_bytes",
       "std::pair<short, short>"},
      // Without a case part, the last "::" outside brackets.
      {"alpha::beta::gamma", 0, "alpha::beta", "gamma"},
      {"solo", 0, "root", "solo"},
      {"make::vector<std::string>", 0, "make", "vector<std::string>"},
      {"call::f(a::b)", 0, "call", "f(a::b)"},
      {"at::[x::y]", 0, "at", "[x::y]"},
      {"unbalanced::a>b::c", 0, "unbalanced::a>b", "c"},
      // A case position that does not fall after a "::" is not trusted.
      {"a::b", 2, "a", "b"},
      {"a::b", 40, "a", "b"},
  };
  for (const auto& c : cases) {
    TestDescriptor test = make_test(c.name, TestKind::Unit);
    // A usable position has "::" just before it, which for "a::b" would be 3. Position 2 falls
    // inside the separator and 40 is past the end, so both rows expect the same split as without a
    // position.
    test.case_at = c.case_at;
    const JunitNames names = junit_names_keeping_cases(test);
    EXPECT_EQ(names.class_name, c.class_name) << c.name;
    EXPECT_EQ(names.test_name, c.test_name) << c.name;
  }
  // Other kinds are named as the frame's document names them.
  EXPECT_EQ(junit_names_keeping_cases(make_test("x::y", TestKind::Integration)).class_name,
            "integration");
}

}  // namespace
}  // namespace testrun::selftest

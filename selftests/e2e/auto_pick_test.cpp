// The hook suite run against the built stand-in `vesk`, and against a path that is not a
// program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/parallel_report.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

// Registry order.
const std::vector<std::string> CHECKS{
    "coexists_with_morvantel_reorientation_on_clear",
    "emits_auto_pick_on_clean_startup",
    "rejects_mireth_wrapper_agent_type",
    "rejects_silently_when_handoff_child",
};

// The variable holds the program path that the suite is run with. The last test sets the same key
// to a directory instead, so a change to the key must be made in both places.
const Settings WITH_VESK{{"TESTRUN_BIN_vesk", VESK_PATH}};

// Result lines for a fully passing run, in the order of CHECKS. The one-thread row compares them
// as they stand, while the default run compares them with sorted lines, so CHECKS must stay in
// alphabetical order as well as registry order.
std::string ok_lines() {
  std::string text;
  for (const std::string& name : CHECKS)
    text += "test " + name + " ... ok\n";
  return text;
}

TEST(AutoPick, ChecksPassAgainstTheStandIn) {
  // No thread count is passed, so the result lines may finish in any order. That is why the report
  // is split and its result lines sorted before they are compared.
  const SuiteRun run = run_suite_binary(AUTO_PICK_PATH, {}, WITH_VESK);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const ParallelReport report = split_parallel_report(run.out);
  EXPECT_EQ(report.head, "\nrunning 4 tests\n");
  EXPECT_EQ(sorted(report.result_lines), lines_of(ok_lines()));
  // The first count is passed tests and the second failed ones: 4 and 0 here, 0 and 4 in the
  // failing run below.
  EXPECT_EQ(report.rest, summary("ok", 4, 0, 0, 0));
}

class AutoPickWholeText : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(AutoPickWholeText, WritesExactly) {
  expect_whole_text(AUTO_PICK_PATH, GetParam(), WITH_VESK);
}

// One discovery event as the JSON listing writes it. A check starts and ends on the same line,
// from column 4, and `end_col` is 4 plus the length of the name:
// "emits_auto_pick_on_clean_startup" has 32 characters, which gives 36. Renaming a check therefore
// changes its column too.
std::string discovered(const std::string& name, int line, int end_col) {
  return "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" + name +
         "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
         "\"tests/auto_pick_integration.cpp\", \"start_line\": " +
         std::to_string(line) + ", \"start_col\": 4, \"end_line\": " + std::to_string(line) +
         ", \"end_col\": " + std::to_string(end_col) + " }\n";
}

std::string junit_case(const std::string& name) {
  return "<testcase classname=\"integration\" name=\"" + name + "\" time=\"0\"/>";
}

// Each row gives the case name, arguments, extra settings, expected output, expected error text
// and exit status, with a shape for the JSON and XML rows. The rows that run the checks use one
// thread, so their results come in registry order and can be compared whole.
INSTANTIATE_TEST_SUITE_P(
    Suite, AutoPickWholeText,
    ::testing::Values(
        WholeTextCase{"list",
                      {"--list"},
                      {},
                      "coexists_with_morvantel_reorientation_on_clear: test\n"
                      "emits_auto_pick_on_clean_startup: test\n"
                      "rejects_mireth_wrapper_agent_type: test\n"
                      "rejects_silently_when_handoff_child: test\n"
                      "\n4 tests, 0 benchmarks\n",
                      "",
                      0},
        WholeTextCase{"list_json",
                      {"--list", Z, "--format", "json"},
                      UNLOCKED,
                      "{ \"type\": \"suite\", \"event\": \"discovery\" }\n" +
                          discovered("coexists_with_morvantel_reorientation_on_clear", 277, 50) +
                          discovered("emits_auto_pick_on_clean_startup", 140, 36) +
                          discovered("rejects_mireth_wrapper_agent_type", 194, 37) +
                          discovered("rejects_silently_when_handoff_child", 237, 39) +
                          "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 4, "
                          "\"benchmarks\": 0, \"total\": 4, \"ignored\": 0 }\n",
                      "",
                      0,
                      Shape::JsonLines},
        WholeTextCase{"one_thread",
                      {"--test-threads=1"},
                      {},
                      "\nrunning 4 tests\n" + ok_lines() + summary("ok", 4, 0, 0, 0),
                      "",
                      0},
        WholeTextCase{"junit",
                      {Z, "--format=junit", "--test-threads=1"},
                      UNLOCKED,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>"
                      "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
                      "failures=\"0\" tests=\"4\" skipped=\"0\" >" +
                          junit_case(CHECKS[0]) + junit_case(CHECKS[1]) + junit_case(CHECKS[2]) +
                          junit_case(CHECKS[3]) +
                          "<system-out/><system-err/></testsuite></testsuites>\n",
                      "",
                      0,
                      Shape::XmlDocument}),
    CaseName());

// Every check aborts where it builds the hook command; only the first abort of the process
// carries the backtrace note.
TEST(AutoPick, EveryCheckFailsWhenTheSiblingIsNotAProgram) {
  // mkdtemp overwrites the X characters in place, so this string must be writable and afterwards
  // holds the real directory path.
  std::string pattern = (std::filesystem::temp_directory_path() / "e2e-vesk-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // A directory exists but is not a regular file, which is the cause the expected message names.
  // One thread fixes which check fails first.
  const SuiteRun run =
      run_suite_binary(AUTO_PICK_PATH, {"--test-threads=1"}, {{"TESTRUN_BIN_vesk", pattern}});
  // The run is over, so the directory can go; the string is still needed for the expected
  // messages.
  std::filesystem::remove_all(pattern);

  std::string expected = "\nrunning 4 tests\n";
  for (const std::string& name : CHECKS)
    expected += "test " + name + " ... FAILED\n";
  expected += "\nfailures:\n\n";
  for (const std::string& name : CHECKS) {
    // All four checks stop at the same source position, so only the name varies between blocks.
    // The parentheses around the conditional are needed because + binds tighter than == and ?:.
    expected += "---- " + name + " stdout ----\n\nthread '" + name +
                "' (TID) panicked at tests/auto_pick_integration.cpp:82:57:\n"
                "vesk binary must be built: not a regular file (kind: invalid input) at \"" +
                pattern + "\"\n" + (name == CHECKS[0] ? BACKTRACE_NOTE : "") + "\n";
  }
  expected += "\nfailures:\n";
  for (const std::string& name : CHECKS)
    expected += "    " + name + "\n";
  expected += summary("FAILED", 0, 4, 0, 0);

  EXPECT_EQ(run.out, expected);
  // The failures are reported on standard output alone, and the run still ends with status 101.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

}  // namespace
}  // namespace e2e

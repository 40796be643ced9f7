// A suite on testrun::main (selftests/profile/profile_suite.cpp) follows the C++
// conventions: no gate, glob and tag filters, an empty selection that fails, --repeat.
// Whole outputs compared; the frame's own conventions' goldens stay with their suites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/document_checks.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/golden_file.hpp"
#include "selftests/support/unwritable_stdout.hpp"

namespace e2e {
namespace {

class ProfileSuite : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(ProfileSuite, WritesExactly) {
  expect_whole_text(PROFILE_SUITE_PATH, GetParam());
}

const std::string ONE = "--test-threads=1";
const std::string NO_TEST_FOR_THE_TYPO = "error: no test matches the filter \"pars::*\"\n";

const std::vector<WholeTextCase> CASES{
    {"run", {ONE}, {}, "golden:profile_run.txt", "", 101},
    // The machine formats and the gated flags need no -Z; given, it changes nothing.
    {"json_without_gate",
     {ONE, "--format", "json", "--shuffle-seed", "3", "--fail-fast", "store::"},
     {},
     "golden:profile_store_json.txt",
     "",
     0,
     Shape::JsonLines},
    {"json_with_z_unset",
     {ONE, "-Zunstable-options", "--format=json", "--shuffle-seed=3", "--fail-fast", "store::"},
     {},
     "golden:profile_store_json.txt",
     "",
     0,
     Shape::JsonLines},
    {"z_other_value", {"-Zother"}, {}, "", "error: Unrecognized option to `Z`\n", 101},
    {"list_json",
     {"--list", "--format", "json"},
     {},
     "golden:profile_list_json.txt",
     "",
     0,
     Shape::JsonLines},
    // The fuller document: skipped cases with their reasons, failure messages with the
    // failure as text, measured times, the suite named after the executable, cases whole.
    {"junit", {ONE, "--format=junit"}, {}, "golden:profile_junit.xml", "", 101, Shape::XmlDocument},
    // Globs match whole names; a filter without them still a substring; tags in brackets.
    {"globs_and_tags",
     {ONE, "-q", "parse::*", "*::rows::*", "[slow]"},
     {},
     "golden:profile_globs_and_tags.txt",
     "",
     101},
    {"skip_glob_and_tag",
     {ONE, "--skip", "*::wrong", "--skip", "[fl?ky]", "--skip", "convert", "--skip", "table::"},
     {},
     "golden:profile_skip_glob_and_tag.txt",
     "",
     0},
    {"launcher_glob",
     {ONE, "-q"},
     {{"TESTBRIDGE_TEST_ONLY", "store::*"}},
     "golden:profile_launcher_glob.txt",
     "",
     0},
    // A glob is a whole-name match: "store" alone is a substring, "store*s" is not one.
    {"exact_glob",
     {ONE, "-q", "--exact", "store::*s"},
     {},
     "golden:profile_launcher_glob.txt",
     "",
     0},
    // A typo in a filter fails the run; a shard that gets none of what the filters select
    // passes; the setting lets an empty selection pass.
    {"empty_selection", {"pars::*"}, {}, "", NO_TEST_FOR_THE_TYPO, 101},
    {"empty_selection_several",
     {"pars::*", "x?", "[nodb]"},
     {},
     "",
     "error: no test matches the filters \"pars::*\", \"x?\", \"[nodb]\"\n",
     101},
    {"empty_launcher_selection",
     {"store"},
     {{"TESTBRIDGE_TEST_ONLY", "*::nope"}},
     "",
     "error: no test matches the filters \"store\", TESTBRIDGE_TEST_ONLY=\"*::nope\"\n",
     101},
    // What the filters select, --skip may leave out whole: no typo there.
    {"skip_leaves_nothing",
     {"store::", "--skip", "[db]"},
     {},
     "golden:profile_skip_all.txt",
     "",
     0},
    {"empty_selection_allowed",
     {"pars::*"},
     {{"TESTRUN_ALLOW_EMPTY", "1"}},
     "golden:profile_empty.txt",
     "",
     0},
    {"empty_selection_allowed_zero",
     {"pars::*"},
     {{"TESTRUN_ALLOW_EMPTY", "0"}},
     "",
     NO_TEST_FOR_THE_TYPO,
     101},
    {"empty_shard",
     {"[db]"},
     {{"TEST_TOTAL_SHARDS", "5"}, {"TEST_SHARD_INDEX", "4"}},
     "golden:profile_empty_shard.txt",
     "",
     0},
    // Each round is a run of its own in every count; the flaky test fails in round 3.
    {"repeat",
     {ONE, "--repeat=3", "store::", "*third_run_fails"},
     {},
     "golden:profile_repeat.txt",
     "",
     101},
    {"repeat_fail_fast",
     {ONE, "--repeat", "5", "--fail-fast", "*third_run_fails"},
     {},
     "golden:profile_repeat_fail_fast.txt",
     "",
     101},
    {"repeat_junit",
     {ONE, "--repeat=2", "--format=junit", "store::reads"},
     {},
     "golden:profile_repeat_junit.xml",
     "",
     0,
     Shape::XmlDocument},
    // Each round is reshuffled from the seed and its round: the seed reproduces all three.
    {"repeat_shuffled",
     {ONE, "-q", "--repeat=3", "--shuffle-seed=11", "--format=json", "store::", "parse::number",
      "convert::"},
     {},
     "golden:profile_repeat_shuffled.txt",
     "",
     0,
     Shape::JsonLines},
    // A death in round 3 blames round 3's run; the fourth runs in a fresh process.
    {"repeat_death",
     {ONE, "--repeat=4", "*third_run_dies"},
     {{"TESTRUN_MAX_RESTARTS", "1"}},
     "golden:profile_repeat_death.txt",
     "error: the test process ended by signal 6 (SIGABRT)\n",
     101},
    // Worker threads are reused (a thread-local counts on); the setting "0" gives a fresh
    // thread per test back.
    {"reused_threads",
     {ONE, "--show-output", "thread::"},
     {},
     "golden:profile_reused_threads.txt",
     "",
     0},
    {"fresh_threads",
     {ONE, "--show-output", "thread::"},
     {{"TESTRUN_REUSE_THREADS", "0"}},
     "golden:profile_fresh_threads.txt",
     "",
     0},
    // A test that calls exit in round 2 is blamed for round 2's run alone, by its index.
    {"repeat_exit",
     {ONE, "--repeat=3", "*second_run_exits"},
     {{"TESTRUN_MAX_RESTARTS", "1"}},
     "golden:profile_repeat_exit.txt",
     "\nerror: test 'repeat::second_run_exits' called exit(3) while the run was in progress; a "
     "test must not end the process\n",
     101},
    {"repeat_zero", {"--repeat=0"}, {}, "", "error: argument for --repeat must not be 0\n", 101},
    {"repeat_text",
     {"--repeat", "twice"},
     {},
     "",
     "error: argument for --repeat must be a number > 0 (error: invalid digit found in string)\n",
     101},
    {"repeat_huge",
     {"--repeat=100001"},
     {},
     "",
     "error: argument for --repeat must be at most 100000 (was 100001)\n",
     101},
    {"repeat_overflow",
     {"--repeat=99999999999999999999"},
     {},
     "",
     "error: argument for --repeat must be a number > 0 (error: number too large to fit in "
     "target type)\n",
     101},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileSuite, ::testing::ValuesIn(CASES), CaseName{});

// What a CI server's JUnit reader takes from the document: every selected test as a
// case, skips with their reasons, the failure's message and text, the counts that agree
// with the cases, the suite's name and measured times.
TEST(ProfileSuiteJunit, ReadsAsCiServersReadIt) {
  const SuiteRun run = run_suite_binary(PROFILE_SUITE_PATH, {ONE, "--format=junit"});
  ASSERT_EQ(run.status, 101);
  const JunitReading reading = read_junit(run.unmasked_out);
  EXPECT_EQ(reading.suite_name, "profile_suite");
  EXPECT_GT(std::stod(reading.time), 0.0);
  std::vector<JunitCase> cases;
  for (JunitCase c : reading.cases) {
    if (c.outcome != "skipped") {
      EXPECT_GT(std::stod(c.time), 0.0) << c.name;
    }
    c.time.clear();
    // The thread id varies; the rest of the text is the failure whole.
    c.text = mask_varying(c.text);
    c.message = mask_varying(c.message);
    cases.push_back(c);
  }
  const std::string check_line =
      "thread 'parse::wrong' (TID) check failed at selftests/profile/profile_suite.cpp:34:3:";
  const std::vector<JunitCase> expected{
      {"convert::round_trip", "int", "", "passed", "", ""},
      {"convert::round_trip", "std::int64_t", "", "passed", "", ""},
      {"net", "fetch", "", "skipped", "needs the network", ""},
      {"parse", "number", "", "passed", "", ""},
      {"parse", "skipped", "", "skipped", "no locale here", ""},
      {"parse", "wrong", "", "failed", check_line,
       "\n" + check_line +
           "\nCHECK(std::stoi(\"7\") == 8) failed\n  left:  7\n  right: 8\n\nthe test returned "
           "a failure:\n1 check failed\n"},
      {"repeat", "second_run_exits", "", "passed", "", ""},
      {"repeat", "third_run_dies", "", "passed", "", ""},
      {"repeat", "third_run_fails", "", "passed", "", ""},
      {"store", "reads", "", "passed", "", ""},
      {"store", "writes", "", "passed", "", ""},
      {"table::rows", "one::1", "", "passed", "", ""},
      {"table::rows", "two::2", "", "passed", "", ""},
      {"thread", "first", "", "passed", "", ""},
      {"thread", "second", "", "passed", "", ""},
  };
  EXPECT_EQ(cases, expected);
  EXPECT_EQ(reading.tests, static_cast<int>(reading.cases.size()));
  EXPECT_EQ(reading.failures, 1);
  EXPECT_EQ(reading.skipped, 2);
}

// The report files a CI server or a test launcher asks for hold the same document as the
// console's, supervised and not; each file passes the schema.
TEST(ProfileSuiteJunit, ReportFilesHoldTheFullerDocument) {
  const std::string console =
      run_suite_binary(PROFILE_SUITE_PATH, {ONE, "--format=junit", "parse::"}).out;
  for (const char* supervision : {"0", "1"}) {
    const ScratchDir reports;
    const std::string junit = reports.path() + "/report.xml";
    const std::string launcher = reports.path() + "/launcher.xml";
    const SuiteRun run = run_suite_binary(PROFILE_SUITE_PATH, {ONE, "-q", "parse::"},
                                          {{"TESTRUN_JUNIT_FILE", junit},
                                           {"XML_OUTPUT_FILE", launcher},
                                           {"TESTRUN_NO_SUPERVISION", supervision}});
    EXPECT_EQ(run.status, 101);
    for (const std::string& path : {junit, launcher}) {
      const std::string text = read_file(path);
      EXPECT_EQ(mask_varying(text), console) << path;
      EXPECT_TRUE(is_one_line_xml_document(text)) << path;
    }
  }
}

// `--list | head`: a reader that closed the pipe ends the listing quietly with status 0.
// A run into a closed pipe, or a listing into a full device, still fails.
TEST(ProfileSuiteClosedOutput, AListingIntoAClosedPipeEndsQuietly) {
  using selftest::UnwritableStdout;
  const struct {
    std::vector<std::string> args;
    UnwritableStdout how;
    std::string err;
    int status;
  } cases[] = {
      {{"--list"}, UnwritableStdout::ClosedPipe, "", 0},
      {{"--list", "--format=json"}, UnwritableStdout::ClosedPipe, "", 0},
      {{"--list"},
       UnwritableStdout::FullDevice,
       "error: io error when listing tests: No space left on device (os error 28, kind: storage "
       "full)\n",
       101},
      {{"store::"},
       UnwritableStdout::ClosedPipe,
       "error: io error when listing tests: Broken pipe (os error 32, kind: broken pipe)\n",
       101},
  };
  for (const auto& c : cases) {
    const selftest::ChildResult run = selftest::run_child_with_unwritable_stdout(
        PROFILE_SUITE_PATH, c.args, clean_environment(), c.how);
    EXPECT_EQ(run.err, c.err) << c.args[0];
    EXPECT_EQ(run.term_signal, 0) << c.args[0];
    EXPECT_EQ(run.exit_code, c.status) << c.args[0];
  }
}

// The help lists every option as an ordinary one, --repeat among them.
TEST(ProfileSuiteHelp, ListsTheOptionsUngated) {
  std::string text = selftest::read_golden("help_cpp.txt");
  const std::string usage = "Usage: ./suite ";
  ASSERT_TRUE(text.starts_with(usage));
  const SuiteRun run = run_suite_binary(PROFILE_SUITE_PATH, {"--help"});
  EXPECT_EQ(run.out, "Usage: " + std::string(PROFILE_SUITE_PATH) + " " + text.substr(usage.size()));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A suite on testrun::main that asks for the frame's conventions keeps them: the gate,
// the substring filters and the empty selection that passes.
TEST(ProfileSuiteFrame, AFixtureOnTheFrameConventionsKeepsThem) {
  const SuiteRun gated = run_suite_binary(AUTHORING_SUITE_PATH, {"--format=json"});
  EXPECT_EQ(gated.err, "error: the format \"json\" is accepted only with -Z unstable-options\n");
  EXPECT_EQ(gated.status, 101);
  const SuiteRun repeat = run_suite_binary(AUTHORING_SUITE_PATH, {"--repeat=2"});
  EXPECT_EQ(repeat.err, "error: Unrecognized option: 'repeat'\n");
  const SuiteRun empty = run_suite_binary(AUTHORING_SUITE_PATH, {"nothing::*"});
  EXPECT_EQ(empty.out,
            "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 26 "
            "filtered out; finished in #.##s\n\n");
  EXPECT_EQ(empty.status, 0);
}

}  // namespace
}  // namespace e2e

// What a test launcher hands a run through the environment: its JUnit file, its name
// filter, the premature-exit file, its outputs folder, its warnings file and its timeout.
// Each is set here by hand, as the launcher would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string mask_junit_times(const std::string& text) {
  static const std::regex time(" time=\"[0-9.]+\"");
  return std::regex_replace(text, time, " time=\"#\"");
}

const std::string XML_HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>";
const std::string XML_TAIL = "<system-out/><system-err/></testsuite></testsuites>\n";
const std::string PASSING_XML =
    XML_HEAD +
    "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" "
    "tests=\"2\" skipped=\"0\" ><testcase classname=\"pass\" name=\"first\" time=\"#\"/>"
    "<testcase classname=\"pass\" name=\"second\" time=\"#\"/>" +
    XML_TAIL;
const std::string PASSING_OUT =
    "\nrunning 2 tests\ntest pass::first ... ok\ntest pass::second ... ok\n\ntest result: ok. "
    "2 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; finished in #.##s\n\n";

// A crash in a supervised run: the launcher's file is the completed document, as after
// the death the supervisor finishes it, and nothing is left beside it.
TEST(LauncherProtocol, CrashLeavesACompleteJunitFile) {
  const ScratchDir dir;
  const std::string xml = dir.path() + "/test.xml";
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::", "fault::abort", "later::"},
                       {{"XML_OUTPUT_FILE", xml}});
  EXPECT_EQ(run.err, "error: the test process ended by signal 6 (SIGABRT)\n");
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(mask_junit_times(read_file(xml)),
            XML_HEAD +
                "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" "
                "tests=\"4\" skipped=\"1\" ><testcase classname=\"pass\" name=\"first\" "
                "time=\"#\"/><testcase classname=\"pass\" name=\"second\" time=\"#\"/>"
                "<testcase classname=\"fault\" name=\"abort\" time=\"#\"><failure "
                "message=\"the test process ended by signal 6 (SIGABRT) while this test ran at "
                "selftests/faults/fault_suite.cpp:109:4\" type=\"assert\"/></testcase><testcase "
                "classname=\"later\" name=\"passes\" "
                "time=\"#\"><skipped message=\"not run: the test process ended before this "
                "test started\"/></testcase>" +
                XML_TAIL);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"test.xml"});
}

// Beside the runner's own JUnit file the launcher's is a second copy; the same path is
// written once (it is not a second run holding the file).
TEST(LauncherProtocol, JunitFileBesideTheReportFile) {
  const ScratchDir dir;
  const std::string own = dir.path() + "/own.xml";
  const std::string launcher = dir.path() + "/test.xml";
  const std::vector<std::string> args{"--test-threads=1", "pass::"};
  for (const std::string& path : {launcher, own}) {
    const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, args,
                                          {{"XML_OUTPUT_FILE", path}, {"TESTRUN_JUNIT_FILE", own}});
    EXPECT_EQ(run.out, PASSING_OUT);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(mask_junit_times(read_file(path)), PASSING_XML);
    EXPECT_EQ(mask_junit_times(read_file(own)), PASSING_XML);
  }
  // An empty value names no file.
  const SuiteRun empty = run_suite_binary(FAULT_SUITE_PATH, args, {{"XML_OUTPUT_FILE", ""}});
  EXPECT_EQ(empty.out, PASSING_OUT);
  EXPECT_EQ(empty.status, 0);
}

struct PrematureCase {
  const char* name;
  Settings settings;
  std::vector<std::string> args;
  int status;
  bool stays;
};

void PrintTo(const PrematureCase& c, std::ostream* os) {
  *os << c.name;
}

class PrematureExitFile : public ::testing::TestWithParam<PrematureCase> {};

// The file is made before the first test (an unsupervised crash leaves it) and removed
// once the report is finished, passed or failed, also when the supervisor completed it.
TEST_P(PrematureExitFile, StandsUntilTheReportIsFinished) {
  const PrematureCase& c = GetParam();
  const ScratchDir dir;
  Settings settings = c.settings;
  settings["TEST_PREMATURE_EXIT_FILE"] = dir.path() + "/premature";
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, c.args, settings);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(dir.names(),
            c.stays ? std::vector<std::string>{"premature"} : std::vector<std::string>{});
}

const Settings UNSUPERVISED{{"TESTRUN_NO_SUPERVISION", "1"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PrematureExitFile,
    ::testing::Values(
        PrematureCase{"supervised_pass", {}, {"pass::"}, 0, false},
        PrematureCase{"supervised_failure", {}, {"returns::failure_text"}, 101, false},
        PrematureCase{"supervised_crash", {}, {"pass::", "fault::abort"}, 101, false},
        PrematureCase{"supervised_exit_zero", {}, {"fault::quick_exit_zero"}, 101, false},
        PrematureCase{"supervised_going_on",
                      {{"TESTRUN_MAX_RESTARTS", "5"}},
                      {"--test-threads=1", "fault::abort", "later::"},
                      101,
                      false},
        PrematureCase{"unsupervised_pass", UNSUPERVISED, {"pass::"}, 0, false},
        PrematureCase{"unsupervised_failure", UNSUPERVISED, {"returns::failure_text"}, 101, false},
        PrematureCase{"unsupervised_crash", UNSUPERVISED, {"pass::", "fault::abort"}, -6, true},
        PrematureCase{"unsupervised_exit_zero", UNSUPERVISED, {"fault::quick_exit_zero"}, 0, true},
        PrematureCase{"nothing_selected", {}, {"--exact", "no_such_test"}, 0, false},
        PrematureCase{"listing", {}, {"--list"}, 0, false}),
    [](const ::testing::TestParamInfo<PrematureCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(LauncherProtocol, PrematureExitFileThatCannotBeMadeEndsTheRun) {
  const ScratchDir dir;
  const std::string path = dir.path() + "/missing/premature";
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"pass::"}, {{"TEST_PREMATURE_EXIT_FILE", path}});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "\nthread 'main' (TID) panicked at runner/execution/premature_exit_file.cpp:17:32:\n"
            "TEST_PREMATURE_EXIT_FILE is `" +
                path +
                "`, which cannot be created: No such file or directory\nnote: run with "
                "`TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n");
  EXPECT_EQ(run.status, 101);
}

// A test that hangs under the launcher's timeout: the supervisor stops the test process
// shortly before the timeout (5% of it earlier, at most 5 s), and the report names the
// test that hung, in the launcher's JUnit file too.
TEST(LauncherProtocol, HangUnderTheTimeoutIsNamedBeforeTheDeadline) {
  const ScratchDir dir;
  const std::string xml = dir.path() + "/test.xml";
  const auto started = std::chrono::steady_clock::now();
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::", "fault::hang", "later::"},
                       {{"XML_OUTPUT_FILE", xml}, {"TEST_TIMEOUT", "6"}});
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string cause =
      "the test process was stopped shortly before TEST_TIMEOUT (6 s) ran out";
  EXPECT_EQ(run.out,
            "\nrunning 4 tests\ntest pass::first ... ok\ntest pass::second ... ok\ntest "
            "fault::hang ... FAILED\ntest later::passes ... ignored, not run: the test process "
            "ended before this test started\n\nfailures:\n\n---- fault::hang stdout ----\nnote: " +
                cause +
                " while this test ran\n\nfailures:\n    fault::hang\n\ntest result: FAILED. 2 "
                "passed; 1 failed; 1 ignored; 0 measured; 14 filtered out; finished in "
                "#.##s\n\n");
  EXPECT_EQ(run.err, "error: " + cause + "\n");
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(mask_junit_times(read_file(xml)),
            XML_HEAD +
                "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" "
                "tests=\"4\" skipped=\"1\" ><testcase classname=\"pass\" name=\"first\" "
                "time=\"#\"/><testcase classname=\"pass\" name=\"second\" time=\"#\"/>"
                "<testcase classname=\"fault\" name=\"hang\" time=\"#\"><failure message=\"" +
                cause +
                " while this test ran\" type=\"assert\"/></testcase><testcase "
                "classname=\"later\" name=\"passes\" time=\"#\"><skipped message=\"not run: "
                "the test process ended before this test started\"/></testcase>" +
                XML_TAIL);
  // The launcher would have killed the run at 6 s and kept nothing; 5% of it, 300 ms, is
  // the room for starting the suite and completing its report.
  EXPECT_LT(took, std::chrono::seconds(6));
  EXPECT_GE(took, std::chrono::milliseconds(5700));
}

// The runner's own kill limit wins over the launcher's timeout; without supervision
// nothing can be stopped, and the timeout changes nothing (the launcher enforces it).
TEST(LauncherProtocol, KillLimitWinsAndUnsupervisedRunsIgnoreTheTimeout) {
  const SuiteRun limited = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "fault::hang"},
                                            {{"TEST_TIMEOUT", "1"}, {"TESTRUN_KILL_AFTER", "2"}});
  EXPECT_EQ(limited.err,
            "error: the test process was killed because test 'fault::hang' ran longer than 2 s\n");
  EXPECT_EQ(limited.status, 101);
  const SuiteRun unsupervised =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
                       {{"TEST_TIMEOUT", "1"}, {"TESTRUN_NO_SUPERVISION", "1"}});
  EXPECT_EQ(unsupervised.out, PASSING_OUT);
  EXPECT_EQ(unsupervised.err, "");
  EXPECT_EQ(unsupervised.status, 0);
}

TEST(LauncherProtocol, MalformedTimeoutEndsTheRun) {
  for (const std::string value : {"", "x", "0", "-1", "99999999999999999999"}) {
    const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"pass::"}, {{"TEST_TIMEOUT", value}});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "\nthread 'main' (TID) panicked at runner/options/supervision_settings.cpp:21:43:\n"
              "TEST_TIMEOUT is `" +
                  value +
                  "`, should be a positive number of seconds.\nnote: run with "
                  "`TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n")
        << value;
    EXPECT_EQ(run.status, 101);
  }
}

struct FilterCase {
  const char* name;
  std::string filter;
  std::vector<std::string> args;
  std::string listed;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class LauncherFilter : public ::testing::TestWithParam<FilterCase> {};

// The launcher's filter matches as a command-line filter does (--exact included) and
// narrows what the command line selects; a listing shows what a run would run.
TEST_P(LauncherFilter, NarrowsTheSelection) {
  const FilterCase& c = GetParam();
  std::vector<std::string> args{"--list"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, args, {{"TESTBRIDGE_TEST_ONLY", c.filter}});
  EXPECT_EQ(run.out, c.listed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

const std::string BOTH_PASSES = "pass::first: test\npass::second: test\n\n2 tests, 0 benchmarks\n";
const std::string FIRST_PASS = "pass::first: test\n\n1 test, 0 benchmarks\n";
const std::string NONE = "0 tests, 0 benchmarks\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherFilter,
    ::testing::Values(
        FilterCase{"alone", "pass::", {}, BOTH_PASSES},
        FilterCase{"with_command_line_filter", "first", {"pass::"}, FIRST_PASS},
        FilterCase{"disjoint_from_command_line", "fault::", {"pass::"}, NONE},
        FilterCase{"exact", "pass::first", {"--exact", "pass::first", "pass::second"}, FIRST_PASS},
        FilterCase{"exact_part_of_a_name", "pass::", {"--exact", "pass::first"}, NONE},
        FilterCase{"with_skip", "pass::", {"--skip", "second"}, FIRST_PASS},
        FilterCase{"empty_is_none", "", {"pass::"}, BOTH_PASSES}),
    [](const ::testing::TestParamInfo<FilterCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(LauncherProtocol, FilterRunsOnlyTheFilteredTests) {
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1"},
                                        {{"TESTBRIDGE_TEST_ONLY", "pass::"}});
  EXPECT_EQ(run.out, PASSING_OUT);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// The event stream goes into the outputs folder, the same as --format json writes, when
// the run keeps no other record: no JSON report file, no log file.
TEST(LauncherProtocol, EventsGoToTheOutputsFolder) {
  const ScratchDir dir;
  const std::string outputs = dir.path() + "/outputs";
  fs::create_directory(outputs);
  const std::vector<std::string> args{"--test-threads=1", "pass::", "returns::"};
  const SuiteRun json = run_suite_binary(
      FAULT_SUITE_PATH,
      {"--test-threads=1", "pass::", "returns::", "-Z", "unstable-options", "--format", "json"},
      {{"TESTRUN_EXPERIMENTAL", "1"}});
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, args, {{"TEST_UNDECLARED_OUTPUTS_DIR", outputs}});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(mask_varying(read_file(outputs + "/testrun_events.json")), json.out);
  fs::remove(outputs + "/testrun_events.json");

  const std::string own = dir.path() + "/own.json";
  const std::string log = dir.path() + "/run.log";
  for (const Settings& settings :
       {Settings{{"TEST_UNDECLARED_OUTPUTS_DIR", outputs}, {"TESTRUN_JSON_FILE", own}},
        Settings{{"TEST_UNDECLARED_OUTPUTS_DIR", outputs}}}) {
    std::vector<std::string> with_log = args;
    if (!settings.contains("TESTRUN_JSON_FILE"))
      with_log.push_back("--logfile=" + log);
    const SuiteRun other = run_suite_binary(FAULT_SUITE_PATH, with_log, settings);
    EXPECT_EQ(other.status, 101);
    EXPECT_TRUE(fs::is_empty(outputs));
  }
  EXPECT_EQ(mask_varying(read_file(own)), json.out);
}

TEST(LauncherProtocol, OutputsFolderThatCannotBeWrittenEndsTheRunBeforeAnyTest) {
  const ScratchDir dir;
  const std::string missing = dir.path() + "/missing";
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"pass::"}, {{"TEST_UNDECLARED_OUTPUTS_DIR", missing}});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "error: io error when listing tests: No such file or directory (os error 2, kind: "
            "not found) at \"" +
                missing + "/testrun_events.json\"\n");
  EXPECT_EQ(run.status, 101);
}

// The frame's own warnings go to the launcher's warnings file too, one line each, after
// what the file held; a file that cannot be written loses them and the run goes on.
TEST(LauncherProtocol, WarningsAreCopiedToTheWarningsFile) {
  const ScratchDir dir;
  const std::string warnings = dir.path() + "/warnings.txt";
  std::ofstream(warnings) << "earlier\n";
  const std::string kill_warning =
      "warning: `TESTRUN_KILL_AFTER` needs a supervised run; no test will be killed";
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
                                        {{"TESTRUN_NO_SUPERVISION", "1"},
                                         {"TESTRUN_KILL_AFTER", "5"},
                                         {"TEST_WARNINGS_OUTPUT_FILE", warnings}});
  EXPECT_EQ(run.out, PASSING_OUT);
  EXPECT_EQ(run.err, kill_warning + "\n");
  EXPECT_EQ(run.status, 0);
  const std::string log = dir.path() + "/run.log";
  const SuiteRun logged = run_suite_binary(FAULT_SUITE_PATH, {"--list", "--logfile", log},
                                           {{"TEST_WARNINGS_OUTPUT_FILE", warnings}});
  EXPECT_EQ(logged.status, 0);
  EXPECT_EQ(read_file(warnings),
            "earlier\n" + kill_warning + "\nwarning: `--logfile` is deprecated\n");

  const SuiteRun lost = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
                                         {{"TESTRUN_NO_SUPERVISION", "1"},
                                          {"TESTRUN_KILL_AFTER", "5"},
                                          {"TEST_WARNINGS_OUTPUT_FILE", dir.path() + "/no/file"}});
  EXPECT_EQ(lost.out, PASSING_OUT);
  EXPECT_EQ(lost.err, kill_warning + "\n");
  EXPECT_EQ(lost.status, 0);
  // A run without warnings leaves no file.
  const std::string quiet = dir.path() + "/quiet.txt";
  EXPECT_EQ(
      run_suite_binary(FAULT_SUITE_PATH, {"pass::"}, {{"TEST_WARNINGS_OUTPUT_FILE", quiet}}).status,
      0);
  EXPECT_FALSE(fs::exists(quiet));
}

// The checks' temporary homes go to the launcher's folder before TMPDIR: a stand-in
// for `vesk` notes the home each check gives it, and nothing is left in either folder.
TEST(LauncherProtocol, TemporaryHomesGoToTheLaunchersFolder) {
  const ScratchDir launcher;
  const ScratchDir tmpdir;
  const ScratchDir tools;
  const std::string record = tools.path() + "/homes";
  const std::string program = tools.path() + "/note_home";
  std::ofstream(program) << "#!/bin/sh\necho \"$ZOR_HOME\" >>'" << record << "'\nexit 3\n";
  fs::permissions(program, fs::perms::owner_all);
  for (const auto& [settings, base] :
       {std::pair{Settings{{"TEST_TMPDIR", launcher.path()}, {"TMPDIR", tmpdir.path()}},
                  launcher.path()},
        std::pair{Settings{{"TEST_TMPDIR", ""}, {"TMPDIR", tmpdir.path()}}, tmpdir.path()}}) {
    Settings with = settings;
    with["TESTRUN_BIN_vesk"] = program;
    const SuiteRun run =
        run_suite_binary(AUTO_PICK_PATH, {"--exact", "emits_auto_pick_on_clean_startup"}, with);
    EXPECT_EQ(run.status, 101);
    const std::vector<std::string> homes = lines_of(read_file(record));
    ASSERT_EQ(homes.size(), 1u);
    EXPECT_EQ(homes[0].rfind(base + "/", 0), 0u) << homes[0];
    fs::remove(record);
    EXPECT_EQ(tmpdir.entries(), 0u);
    EXPECT_EQ(launcher.entries(), 0u);
  }
}

// A death check's child process runs one statement of the run: the launcher's files are
// the parent's alone, so the run reports as it does without them and its files hold the
// parent's documents.
TEST(LauncherProtocol, DeathChecksLeaveTheLaunchersFilesToTheRun) {
  const ScratchDir dir;
  const std::string outputs = dir.path() + "/outputs";
  fs::create_directory(outputs);
  const std::vector<std::string> args{"--test-threads=1", "dies::"};
  const SuiteRun plain = run_suite_binary(AUTHORING_FORMS_SUITE_PATH, args);
  const SuiteRun launched =
      run_suite_binary(AUTHORING_FORMS_SUITE_PATH, args,
                       {{"XML_OUTPUT_FILE", dir.path() + "/test.xml"},
                        {"TEST_UNDECLARED_OUTPUTS_DIR", outputs},
                        {"TEST_PREMATURE_EXIT_FILE", dir.path() + "/premature"},
                        {"TEST_WARNINGS_OUTPUT_FILE", dir.path() + "/warnings"},
                        {"TEST_TIMEOUT", "300"}});
  EXPECT_EQ(launched.out, plain.out);
  EXPECT_EQ(launched.err, plain.err);
  EXPECT_EQ(launched.status, plain.status);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"outputs", "test.xml"}));
  const std::vector<std::string> events = lines_of(read_file(outputs + "/testrun_events.json"));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().rfind("{ \"type\": \"suite\", \"event\": \"started\"", 0), 0u);
  EXPECT_EQ(events.back().rfind("{ \"type\": \"suite\", \"event\": \"failed\"", 0), 0u);
  EXPECT_EQ(read_file(dir.path() + "/test.xml").rfind(XML_HEAD, 0), 0u);
}

}  // namespace
}  // namespace e2e

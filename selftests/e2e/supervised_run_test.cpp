// Faults that end the test process while its tests hold a temporary home and a sibling:
// in every report format the supervising process completes the report, the run fails,
// and neither the home nor the sibling outlives the run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "runner/options/report_format_names.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/document_checks.hpp"
#include "selftests/e2e/fixture_terminal.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/child_process.hpp"
#include "selftests/support/process_table.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string NOT_RUN = "not run: the test process ended before this test started";
// Four selected of the suite's eighteen tests.
constexpr int FILTERED_OUT = 14;

// A fault test run between two passing tests and one that never starts.
struct Fault {
  std::string test;     // fault::...
  std::string message;  // of its failure
  std::string output;   // what it had printed
  std::string err;
  Settings settings;
};

using Format = testrun::ReportFormat;

// Every format the command line takes, from the formats' own table.
std::vector<Format> every_format() {
  std::vector<Format> formats;
  for (const testrun::ReportFormatName& row : testrun::REPORT_FORMAT_NAMES)
    formats.push_back(row.format);
  return formats;
}

struct SupervisedCase {
  Fault fault;
  Format format;
  bool reused = false;  // TESTRUN_REUSE_THREADS: the same report, word for word
};

std::string format_word(Format format) {
  return std::string(testrun::report_format_name(format).name);
}

void PrintTo(const SupervisedCase& c, std::ostream* os) {
  *os << c.fault.test << " " << format_word(c.format);
}

std::vector<std::string> args_for(Format format, const std::string& fault) {
  std::vector<std::string> args{"--test-threads=1", "pass::", fault, "later::"};
  if (format == Format::Terse) {
    args.push_back("-q");
  } else if (format != Format::Pretty) {
    if (testrun::report_format_name(format).gated)
      args.push_back(Z);
    args.insert(args.end(), {"--format", format_word(format)});
  }
  return args;
}

std::string failure_section(const Fault& f) {
  return "\nfailures:\n\n---- " + f.test + " stdout ----\n" + f.output + "note: " + f.message +
         "\n\nfailures:\n    " + f.test + "\n" + summary("FAILED", 2, 1, 1, FILTERED_OUT);
}

std::string json_text(std::string_view text) {
  std::string out;
  for (const char ch : text)
    out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out;
}

std::string expected_out(const Fault& f, Format format) {
  switch (format) {
    case Format::Pretty:
      return "\nrunning 4 tests\ntest pass::first ... ok\ntest pass::second ... ok\ntest " +
             f.test + " ... FAILED\ntest later::passes ... ignored, " + NOT_RUN + "\n" +
             failure_section(f);
    case Format::Terse:
      return "\nrunning 4 tests\n.. 2/4\n" + f.test + " --- FAILED\ni" + failure_section(f);
    case Format::Json: {
      const std::string output_part =
          f.output.empty() ? "" : ", \"stdout\": \"" + json_text(f.output) + "\"";
      return "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 4 }\n"
             "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"pass::first\" }\n"
             "{ \"type\": \"test\", \"name\": \"pass::first\", \"event\": \"ok\" }\n"
             "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"pass::second\" }\n"
             "{ \"type\": \"test\", \"name\": \"pass::second\", \"event\": \"ok\" }\n"
             "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" +
             f.test + "\" }\n{ \"type\": \"test\", \"name\": \"" + f.test +
             "\", \"event\": \"failed\"" + output_part + ", \"message\": \"" + f.message +
             "\" }\n{ \"type\": \"test\", \"name\": \"later::passes\", \"event\": \"ignored\", "
             "\"message\": \"" +
             NOT_RUN +
             "\" }\n{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 2, \"failed\": 1, "
             "\"ignored\": 1, \"measured\": 0, \"filtered_out\": " +
             std::to_string(FILTERED_OUT) + ", \"exec_time\": # }\n";
    }
    case Format::Junit: {
      std::string output_part;
      if (!f.output.empty()) {
        std::string cdata = f.output;
        cdata.pop_back();  // the fixtures' outputs are one line each
        output_part = "<system-out><![CDATA[" + cdata + "]]>&#xA;<![CDATA[]]></system-out>";
      }
      return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
             "package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" tests=\"4\" skipped=\"1\" >"
             "<testcase classname=\"pass\" name=\"first\" time=\"0\"/>"
             "<testcase classname=\"pass\" name=\"second\" time=\"0\"/>"
             "<testcase classname=\"fault\" name=\"" +
             f.test.substr(f.test.find("::") + 2) + "\" time=\"0\"><failure message=\"" +
             f.message + "\" type=\"assert\"/>" + output_part +
             "</testcase><testcase classname=\"later\" name=\"passes\" time=\"0\"><skipped "
             "message=\"" +
             NOT_RUN + "\"/></testcase><system-out/><system-err/></testsuite></testsuites>\n";
    }
  }
  return "";
}

Shape shape_of(Format format) {
  switch (format) {
    case Format::Json:
      return Shape::JsonLines;
    case Format::Junit:
      return Shape::XmlDocument;
    default:
      return Shape::Text;
  }
}

// The fault test left its sibling's pid; nothing else may remain in TMPDIR.
void expect_nothing_left(const ScratchDir& tmp) {
  const std::string pid_file = tmp.path() + "/sibling.pid";
  ASSERT_TRUE(std::filesystem::exists(pid_file)) << "the fault test never held its sibling";
  EXPECT_EQ(tmp.entries(), 1u) << "a temporary home was left behind";
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(selftest::gone_within(pid, 5s)) << "sibling " << pid << " still runs";
}

Settings held_settings(const ScratchDir& tmp, const Settings& more) {
  Settings settings = UNLOCKED;
  settings["TMPDIR"] = tmp.path();
  settings["FAULT_SIBLING"] = SIBLING_NEVER_EXITS;
  settings.insert(more.begin(), more.end());
  return settings;
}

class SupervisedFault : public ::testing::TestWithParam<SupervisedCase> {};

TEST_P(SupervisedFault, ReportIsCompletedAndNothingIsLeft) {
  const SupervisedCase& c = GetParam();
  const ScratchDir tmp;
  Settings settings = c.fault.settings;
  if (c.reused)
    settings["TESTRUN_REUSE_THREADS"] = "1";
  expect_whole_text(
      FAULT_SUITE_PATH,
      WholeTextCase{"", args_for(c.format, c.fault.test), held_settings(tmp, settings),
                    expected_out(c.fault, c.format), c.fault.err, 101, shape_of(c.format)});
  expect_nothing_left(tmp);
}

std::string signal_end(const std::string& signal) {
  return "the test process ended by signal " + signal;
}

// Where a fault suite's test stands, as a crash's note names it.
std::string in_fault_suite(int line) {
  return " at selftests/faults/fault_suite.cpp:" + std::to_string(line) + ":4";
}

const std::vector<Fault> FAULTS{
    {"fault::null_dereference",
     signal_end("11 (SIGSEGV)") + " while this test ran" + in_fault_suite(104),
     "",
     "error: " + signal_end("11 (SIGSEGV)") + "\n",
     {}},
    {"fault::abort",
     signal_end("6 (SIGABRT)") + " while this test ran" + in_fault_suite(109),
     "",
     "error: " + signal_end("6 (SIGABRT)") + "\n",
     {}},
    // What the test printed before terminate goes with its failure, not onto the report.
    {"fault::terminate",
     signal_end("6 (SIGABRT)") + " while this test ran" + in_fault_suite(113),
     "before terminate\n",
     "\nthread 'fault::terminate' (TID) panicked at selftests/faults/fault_suite.cpp:113:4:\n"
     "terminate called without an active exception\n" +
         BACKTRACE_NOTE + "error: " + signal_end("6 (SIGABRT)") + "\n",
     {}},
    {"fault::stack_overflow",
     signal_end("11 (SIGSEGV)") + " while this test ran" + in_fault_suite(118),
     "",
     "\nthread 'fault::stack_overflow' (TID) has overflowed its stack\nerror: " +
         signal_end("11 (SIGSEGV)") + "\n",
     {}},
    // A status of 0 before the report ended is no success.
    {"fault::quick_exit_zero",
     "the test process exited with status 0 while this test ran",
     "",
     "error: the test process exited with status 0\n",
     {}},
    {"fault::exit_three",
     "the test called exit(3)",
     "",
     "\nerror: test 'fault::exit_three' called exit(3) while the run was in progress; a test "
     "must not end the process\n",
     {}},
    {"fault::kill_self",
     signal_end("9 (SIGKILL)") + " while this test ran" + in_fault_suite(130),
     "",
     "error: " + signal_end("9 (SIGKILL)") + "\n",
     {}},
    // A hung test, with the hard limit set, takes the test process with it after a second.
    {"fault::hang",
     "killed after 1 s: the test ran longer than TESTRUN_KILL_AFTER allows",
     "",
     "error: the test process was killed because test 'fault::hang' ran longer than 1 s\n",
     {{"TESTRUN_KILL_AFTER", "1"}}},
};

std::vector<SupervisedCase> every_fault_in_every_format() {
  std::vector<SupervisedCase> cases;
  for (const Fault& fault : FAULTS) {
    for (const Format format : every_format()) {
      for (const bool reused : {false, true})
        cases.push_back({fault, format, reused});
    }
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<SupervisedCase>& param_info) {
  std::string name;
  for (const char ch : param_info.param.fault.test)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + "_" + format_word(param_info.param.format) +
         (param_info.param.reused ? "_reused" : "");
}

INSTANTIATE_TEST_SUITE_P(Faults, SupervisedFault,
                         ::testing::ValuesIn(every_fault_in_every_format()), case_name);

// The report files beside a console report are completed by the supervisor too: each is
// the document its format would have written to standard output, whole and well-formed,
// and nothing else is left beside them.
class SupervisedFaultWithFiles : public ::testing::TestWithParam<Fault> {};

TEST_P(SupervisedFaultWithFiles, FilesAreCompletedBesideTheConsoleReport) {
  const Fault& fault = GetParam();
  const ScratchDir tmp;
  const ScratchDir reports;
  Settings settings = fault.settings;
  settings["TESTRUN_JUNIT_FILE"] = reports.path() + "/report.xml";
  settings["TESTRUN_JSON_FILE"] = reports.path() + "/report.json";
  expect_whole_text(
      FAULT_SUITE_PATH,
      WholeTextCase{"", args_for(Format::Pretty, fault.test), held_settings(tmp, settings),
                    expected_out(fault, Format::Pretty), fault.err, 101, Shape::Text});
  expect_nothing_left(tmp);

  const std::string xml = read_file(reports.path() + "/report.xml");
  const std::string json = read_file(reports.path() + "/report.json");
  EXPECT_EQ(xml, expected_out(fault, Format::Junit));
  EXPECT_TRUE(is_one_line_xml_document(xml));
  EXPECT_EQ(mask_varying(json), expected_out(fault, Format::Json));
  EXPECT_TRUE(is_json_lines(json));
  EXPECT_EQ(reports.entries(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Faults, SupervisedFaultWithFiles, ::testing::ValuesIn(FAULTS),
                         [](const ::testing::TestParamInfo<Fault>& param_info) {
                           std::string name;
                           for (const char ch : param_info.param.test)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// SIGTERM to the run (a CI time-out) while a test hangs: passed on, the report completed,
// and the run ends by SIGTERM.
class Interrupted : public ::testing::TestWithParam<Format> {};

TEST_P(Interrupted, ReportIsCompletedAndNothingIsLeft) {
  const Format format = GetParam();
  const ScratchDir tmp;
  const ScratchDir outputs;
  const std::string out_path = outputs.path() + "/out";
  const std::string err_path = outputs.path() + "/err";
  pid_t pid = 0;
  const int error =
      selftest::spawn_to_files(pid, FAULT_SUITE_PATH, args_for(format, "fault::hang"),
                               clean_environment(held_settings(tmp, {})), out_path, err_path);
  ASSERT_EQ(error, 0);
  // The pid file comes last before the test hangs.
  selftest::appears_within(tmp.path() + "/sibling.pid", 20s);
  ::kill(pid, SIGTERM);
  selftest::ChildResult result;
  selftest::wait_child(pid, result);

  const Fault interrupted{
      "fault::hang", "the run was interrupted by SIGTERM while this test ran", "", "", {}};
  const std::string out = read_file(out_path);
  EXPECT_EQ(mask_varying(out), expected_out(interrupted, format));
  EXPECT_EQ(read_file(err_path), "error: the run was interrupted by SIGTERM\n");
  // Completed and cleaned up, the run ends by the signal it was sent.
  EXPECT_EQ(result.term_signal, SIGTERM);
  if (format == Format::Json) {
    EXPECT_TRUE(is_json_lines(out));
  }
  if (format == Format::Junit) {
    EXPECT_TRUE(is_one_line_xml_document(out));
  }
  expect_nothing_left(tmp);
}

// A signal the run was started with ignored (SIGINT of a background job, SIGHUP under
// nohup) stays ignored: sent while a test hangs, it changes nothing, and the run ends by
// the SIGTERM that comes after, reported as such (the supervisor had passed the first on
// to a test process that ignored it, and waited).
TEST(InterruptedIgnored, SignalsIgnoredAtStartStayIgnored) {
  const ScratchDir tmp;
  const ScratchDir outputs;
  const std::string out_path = outputs.path() + "/out";
  const std::string err_path = outputs.path() + "/err";
  pid_t pid = 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int {};
  struct sigaction old_hup {};
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGHUP, &ignore, &old_hup);
  const int error =
      selftest::spawn_to_files(pid, FAULT_SUITE_PATH, args_for(Format::Pretty, "fault::hang"),
                               clean_environment(held_settings(tmp, {})), out_path, err_path);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ASSERT_EQ(error, 0);
  selftest::appears_within(tmp.path() + "/sibling.pid", 20s);
  ::kill(pid, SIGINT);
  ::kill(pid, SIGHUP);
  // Time for a supervisor that caught them to note them first.
  std::this_thread::sleep_for(300ms);
  ::kill(pid, SIGTERM);
  selftest::ChildResult result;
  selftest::wait_child(pid, result);

  const Fault interrupted{
      "fault::hang", "the run was interrupted by SIGTERM while this test ran", "", "", {}};
  EXPECT_EQ(mask_varying(read_file(out_path)), expected_out(interrupted, Format::Pretty));
  EXPECT_EQ(read_file(err_path), "error: the run was interrupted by SIGTERM\n");
  EXPECT_EQ(result.term_signal, SIGTERM);
  expect_nothing_left(tmp);
}

INSTANTIATE_TEST_SUITE_P(Formats, Interrupted, ::testing::ValuesIn(every_format()),
                         [](const ::testing::TestParamInfo<Format>& param_info) {
                           return std::string(format_word(param_info.param));
                         });

// Several tests at once: the one that ran too long is named, the others that were running
// are failed with the cause, and results that came before stand.
TEST(SupervisedRun, HardLimitNamesTheTestThatRanTooLongAmongOthers) {
  const ScratchDir tmp;
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=4", "pass::", "fault::hang", "later::"},
                       held_settings(tmp, {{"TESTRUN_KILL_AFTER", "1"}}));
  EXPECT_TRUE(run.out.ends_with(
      "\nfailures:\n\n---- fault::hang stdout ----\nnote: killed after 1 s: the test ran "
      "longer than TESTRUN_KILL_AFTER allows\n\nfailures:\n    fault::hang\n" +
      summary("FAILED", 3, 1, 0, FILTERED_OUT)))
      << run.out;
  EXPECT_EQ(run.err,
            "error: the test process was killed because test 'fault::hang' ran longer than 1 s\n");
  EXPECT_EQ(run.status, 101);
  expect_nothing_left(tmp);
}

// The supervisor writes its part in the colours of the terminal the report was begun in.
TEST(SupervisedRun, CompletedReportKeepsTheColours) {
  const ScratchDir terminfo;
  write_fixture_terminal(terminfo.path(), "e2eterm");
  const SuiteRun run = run_suite_binary(
      FAULT_SUITE_PATH,
      {"--color=always", "--test-threads=1", "pass::first", "fault::abort", "later::"},
      {{"TERM", "e2eterm"}, {"TERMINFO", terminfo.path()}});
  EXPECT_EQ(run.out,
            "\nrunning 3 tests\ntest pass::first ... <2>ok</>\ntest fault::abort ... <1>FAILED</>\n"
            "test later::passes ... <3>ignored, " +
                NOT_RUN + "</>\n\nfailures:\n\n---- fault::abort stdout ----\nnote: " +
                signal_end("6 (SIGABRT)") + " while this test ran" + in_fault_suite(109) +
                "\n\nfailures:\n    fault::abort\n\ntest result: <1>FAILED</>. 1 "
                "passed; 1 failed; 1 ignored; 0 measured; 15 filtered out; finished in #.##s\n\n");
  EXPECT_EQ(run.status, 101);
}

// The log file gets the lines of the results the supervisor reports after those the test
// process wrote.
TEST(SupervisedRun, LogFileIsCompletedToo) {
  const ScratchDir logs;
  const std::string log_path = logs.path() + "/run.log";
  const SuiteRun run = run_suite_binary(
      FAULT_SUITE_PATH,
      {"--test-threads=1", "--logfile", log_path, "pass::", "fault::abort", "later::"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(read_file(log_path),
            "ok pass::first\nok pass::second\nfailed: " + signal_end("6 (SIGABRT)") +
                " while this test ran" + in_fault_suite(109) +
                " fault::abort\nignored: " + NOT_RUN + " later::passes\n");
}

// Without supervision a fault ends the process as it always did: the report stops, and
// the faulting thread's handler names the test's place.
TEST(SupervisedRun, NoSupervisionSettingLeavesTheFaultAsItIs) {
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "--exact", "fault::null_dereference"},
                       {{"TESTRUN_NO_SUPERVISION", "1"}});
  EXPECT_EQ(run.out, "\nrunning 1 test\ntest fault::null_dereference ... ");
  EXPECT_EQ(
      run.err,
      "\nthread 'fault::null_dereference' (TID) ended by signal 11 (SIGSEGV) in the test at " +
          std::string("selftests/faults/fault_suite.cpp:104:4\n"));
  EXPECT_EQ(run.status, -11);
}

// "0" keeps supervision on, like the other switches.
TEST(SupervisedRun, NoSupervisionSettingZeroKeepsItOn) {
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "--exact", "fault::null_dereference"},
                       {{"TESTRUN_NO_SUPERVISION", "0"}});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(run.out.ends_with(summary("FAILED", 0, 1, 0, 17))) << run.out;
}

TEST(SupervisedRun, MalformedHardLimitIsASettingError) {
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"pass::"}, {{"TESTRUN_KILL_AFTER", "soon"}});
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("\nthread 'main' (TID) panicked at ")) << run.err;
  EXPECT_NE(run.err.find("\nTESTRUN_KILL_AFTER is `soon`, should be a positive number of "
                         "seconds.\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.status, 101);
}

}  // namespace
}  // namespace e2e

// A crash names its place: the note of a test that a signal ended gives the test's source
// position and, with backtraces on, the frames of the thread the signal ended, in every
// report format, in the report files, on two threads and in a run that goes on; without
// a supervisor the faulting thread's handler writes the note to standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/golden_file.hpp"

namespace e2e {
namespace {

const std::string SEGV = "error: the test process ended by signal 11 (SIGSEGV)\n";
const std::string SHORT_NOTE =
    "note: Some details are omitted, run with `TESTRUN_BACKTRACE=full` for a verbose "
    "backtrace.";

bool is_frame_line(const std::string& line) {
  std::size_t i = line.find_first_not_of(' ');
  const std::size_t digits = line.find_first_not_of("0123456789", i);
  return i != std::string::npos && digits != i && digits != std::string::npos &&
         line.compare(digits, 2, ": ") == 0;
}

// Every backtrace keeps its first frame, the function that faulted, and has the frames
// below it, which vary with the compiler and the C library, masked as one line "   ...";
// each of them must still be a frame line. `eol` is how the text ends a line: a line
// feed, or its escape in a JSON string or an XML attribute.
std::string mask_frames(const std::string& text, const std::string& eol) {
  const std::string head = "stack backtrace:" + eol;
  std::string out;
  std::size_t at = 0;
  for (std::size_t found = text.find(head); found != std::string::npos;
       found = text.find(head, at)) {
    std::size_t line = text.find(eol, found + head.size());  // the end of frame 0
    if (line == std::string::npos)
      break;
    line += eol.size();
    out += text.substr(at, line - at);
    std::size_t next = line;
    bool masked = false;
    for (std::size_t end = text.find(eol, next); end != std::string::npos;
         end = text.find(eol, next)) {
      if (!is_frame_line(text.substr(next, end - next)))
        break;
      next = end + eol.size();
      masked = true;
    }
    if (masked)
      out += "   ..." + eol;
    at = next;
  }
  return out + text.substr(at);
}

struct CrashCase {
  std::string format;
  int threads;
};

std::string name_of(const CrashCase& c) {
  return c.format + "_" + std::to_string(c.threads);
}

std::string eol_of(const std::string& format) {
  return format == "json" ? "\\n" : format == "junit" ? "&#xA;" : "\n";
}

class CrashNote : public ::testing::TestWithParam<CrashCase> {};

// Each crash's culprit fails by a note that names its place and its thread's frames, the
// worker's and the helper thread's alike; a bystander on two threads runs again and
// passes; every test is reported once.
TEST_P(CrashNote, NamesThePlaceAndTheFramesInEveryFormat) {
  const CrashCase& c = GetParam();
  const ScratchDir tmp;
  Settings settings = UNLOCKED;
  settings["TMPDIR"] = tmp.path();
  settings["TESTRUN_BACKTRACE"] = "1";
  settings["TESTRUN_MAX_RESTARTS"] = "100";
  if (c.threads == 2)
    settings["CRASH_PAIRS"] = "1";
  const SuiteRun run = run_suite_binary(
      CRASH_SUITE_PATH, {Z, "--format=" + c.format, "--test-threads=" + std::to_string(c.threads)},
      settings);
  EXPECT_GOLDEN(mask_frames(run.out, eol_of(c.format)), "crash_" + name_of(c) + ".txt");
  EXPECT_EQ(run.err, SEGV + SEGV);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(tmp.entries(), 0u) << "the run left something in TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(Formats, CrashNote,
                         ::testing::Values(CrashCase{"pretty", 1}, CrashCase{"pretty", 2},
                                           CrashCase{"terse", 1}, CrashCase{"json", 1},
                                           CrashCase{"json", 2}, CrashCase{"junit", 1},
                                           CrashCase{"junit", 2}),
                         [](const ::testing::TestParamInfo<CrashCase>& row) {
                           return name_of(row.param);
                         });

// The report files a supervisor completes carry the note as the console does.
TEST(CrashNoteFiles, ReportFilesCarryTheNote) {
  const ScratchDir reports;
  const std::string xml = reports.path() + "/report.xml";
  const std::string json = reports.path() + "/report.json";
  const SuiteRun run = run_suite_binary(CRASH_SUITE_PATH, {"--test-threads=1"},
                                        {{"TESTRUN_BACKTRACE", "1"},
                                         {"TESTRUN_MAX_RESTARTS", "100"},
                                         {"TESTRUN_JUNIT_FILE", xml},
                                         {"TESTRUN_JSON_FILE", json}});
  EXPECT_GOLDEN(mask_frames(run.out, "\n"), "crash_pretty_1.txt");
  EXPECT_GOLDEN(mask_frames(mask_varying(read_file(xml)), "&#xA;"), "crash_junit_1.txt");
  EXPECT_GOLDEN(mask_frames(mask_varying(read_file(json)), "\\n"), "crash_json_1.txt");
  EXPECT_EQ(run.err, SEGV + SEGV);
  EXPECT_EQ(run.status, 101);
}

// A run that ends at the first death: both bodies that ran fail, each with its own place;
// only the one whose thread the signal ended shows frames.
TEST(CrashNoteFirstDeath, OnlyTheFaultingThreadsTestShowsFrames) {
  const SuiteRun run = run_suite_binary(
      CRASH_SUITE_PATH, {"--test-threads=2"},
      {{"TESTRUN_BACKTRACE", "1"}, {"TESTRUN_MAX_RESTARTS", "0"}, {"CRASH_PAIRS", "1"}});
  EXPECT_GOLDEN(mask_frames(run.out, "\n"), "crash_first_death.txt");
  EXPECT_EQ(run.err, SEGV);
  EXPECT_EQ(run.status, 101);
}

// Without backtraces the note names the place alone.
TEST(CrashNoteWithoutBacktrace, NamesThePlaceAlone) {
  const SuiteRun run =
      run_suite_binary(CRASH_SUITE_PATH, {"--test-threads=1", "--exact", "crash::in_body"});
  EXPECT_EQ(run.out,
            "\nrunning 1 test\ntest crash::in_body ... FAILED\n\nfailures:\n\n---- crash::in_body "
            "stdout ----\nnote: the test process ended by signal 11 (SIGSEGV) while this test "
            "ran at selftests/faults/crash_suite.cpp:62:4\n\nfailures:\n    crash::in_body\n\n"
            "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 3 filtered out; "
            "finished in #.##s\n\n");
  EXPECT_EQ(run.err, SEGV);
  EXPECT_EQ(run.status, 101);
}

struct UnsupervisedCase {
  std::string test;
  std::string thread;  // as the note names it
  int line;
};

class UnsupervisedCrashNote : public ::testing::TestWithParam<UnsupervisedCase> {};

// Without a supervisor the report stops at the crash; the faulting thread's handler
// writes its note, the test's place and the frames, named by the run's own thread, to
// standard error before the process ends by the signal.
TEST_P(UnsupervisedCrashNote, TheHandlerWritesTheNote) {
  const UnsupervisedCase& c = GetParam();
  const SuiteRun run =
      run_suite_binary(CRASH_SUITE_PATH, {"--test-threads=1", "--exact", c.test},
                       {{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_BACKTRACE", "1"}});
  EXPECT_EQ(run.out, "\nrunning 1 test\ntest " + c.test + " ... ");
  EXPECT_EQ(mask_frames(run.err, "\n"),
            "\nthread '" + c.thread +
                "' (TID) ended by signal 11 (SIGSEGV) in the test at "
                "selftests/faults/crash_suite.cpp:" +
                std::to_string(c.line) +
                ":4\nstack backtrace:\n   0: (anonymous namespace)::crash_here(int*)\n   ...\n" +
                SHORT_NOTE + "\n");
  EXPECT_EQ(run.status, -11);
}

INSTANTIATE_TEST_SUITE_P(Threads, UnsupervisedCrashNote,
                         ::testing::Values(UnsupervisedCase{"crash::in_body", "crash::in_body", 62},
                                           UnsupervisedCase{"crash::on_helper_thread", "<unnamed>",
                                                            68}),
                         [](const ::testing::TestParamInfo<UnsupervisedCase>& row) {
                           return row.param.line == 62 ? std::string("worker")
                                                       : std::string("helper");
                         });

// A stack overflow without a supervisor keeps its one line, backtraces on or not.
TEST(UnsupervisedOverflow, KeepsItsOneLine) {
  for (const std::string backtrace : {"0", "1"}) {
    const SuiteRun run =
        run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "--exact", "stack::big_frames"},
                         {{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_BACKTRACE", backtrace}});
    EXPECT_EQ(run.out, "\nrunning 1 test\ntest stack::big_frames ... ") << backtrace;
    EXPECT_EQ(run.err, "\nthread 'stack::big_frames' (TID) has overflowed its stack\n")
        << backtrace;
    EXPECT_EQ(run.status, -11) << backtrace;
  }
}

// The masking keeps what the comparison is about: the first frame, and nothing but frame
// lines go.
TEST(CrashNoteMask, KeepsTheFirstFrameAndMasksOnlyFrameLines) {
  EXPECT_EQ(mask_frames("a\nstack backtrace:\n   0: f()\n   1: g()\n  12: h\nnote: x\n", "\n"),
            "a\nstack backtrace:\n   0: f()\n   ...\nnote: x\n");
  EXPECT_EQ(mask_frames("stack backtrace:\\n   0: f()\\n   1: g()\\nnote", "\\n"),
            "stack backtrace:\\n   0: f()\\n   ...\\nnote");
  EXPECT_EQ(mask_frames("stack backtrace:\n   0: f()\nnot a frame\n", "\n"),
            "stack backtrace:\n   0: f()\nnot a frame\n");
}

}  // namespace
}  // namespace e2e

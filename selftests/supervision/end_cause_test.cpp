/*
 * Checks the sentence that describe_end gives a test that was running when the test process ended.
 * Small builders fill an EndFacts for one kind of end, and each table row passes those facts with
 * a test name, a place and frames to message_for and compares the whole text. The rows pin down
 * that place and frames appear only for a plain death by signal.
 */
#include "runner/supervision/end_cause.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace testrun {
namespace {

// With the usual POSIX encoding the low seven bits hold the signal, so a bare 11 reads as killed
// by SIGSEGV with no core dump flag.
EndFacts signalled(int signal_number) {
  EndFacts facts;
  facts.wait_status = signal_number;  // a wait status of a process killed by it
  return facts;
}

// What a test running at the end is told, by how the process ended, given its place and
// the frames its thread left.
struct NoteRow {
  std::string rule;
  EndFacts facts;
  std::string test;
  // Empty means the test has no place, and the expected text then drops the word "at" too.
  std::string site;
  std::string frames;
  std::string expected;
};

// GoogleTest prints a failing row through this, which matters because the generated test names are
// only indexes.
void PrintTo(const NoteRow& row, std::ostream* os) {
  *os << row.rule;
}

class CrashNoteTable : public ::testing::TestWithParam<NoteRow> {};

TEST_P(CrashNoteTable, NamesThePlaceOfACrashOnly) {
  const NoteRow& row = GetParam();
  EXPECT_EQ(describe_end(row.facts).message_for(row.test, row.site, row.frames), row.expected);
}

const std::string FRAMES = "stack backtrace:\n   0: crash_here()";
const std::string SITE = "tests/a.cpp:12:4";

EndFacts exit_guard() {
  EndFacts facts;
  facts.exit_test = "quits";
  facts.exit_test_status = 3;
  // The exit code sits in the second byte, so this reads as status 101. The expected texts say
  // exit(3), which must therefore come from exit_test_status.
  facts.wait_status = 101 << 8;
  return facts;
}

EndFacts killed_after() {
  EndFacts facts = signalled(SIGKILL);
  // The wait status alone equals that of the plain SIGKILL row; the overrun facts are what select
  // the other wording.
  facts.overran_test = "hangs";
  facts.kill_after = std::chrono::seconds(5);
  return facts;
}

EndFacts interrupted() {
  EndFacts facts = signalled(SIGINT);
  facts.interrupted_by = SIGINT;
  return facts;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CrashNoteTable,
    ::testing::Values(
        NoteRow{"a fault: the place, then the frames", signalled(SIGSEGV), "t", SITE, FRAMES,
                "the test process ended by signal 11 (SIGSEGV) while this test ran at " + SITE +
                    "\n" + FRAMES},
        NoteRow{"any signal, no frames: the place alone", signalled(SIGKILL), "t", SITE, "",
                "the test process ended by signal 9 (SIGKILL) while this test ran at " + SITE},
        NoteRow{"a test without a place: the frames alone", signalled(SIGABRT), "t", "", FRAMES,
                "the test process ended by signal 6 (SIGABRT) while this test ran\n" + FRAMES},
        NoteRow{"an exit: no place", exit_guard(), "beside", SITE, FRAMES,
                "the test process ended because test 'quits' called exit(3) while this test "
                "ran"},
        NoteRow{"the exit's caller keeps its own words", exit_guard(), "quits", SITE, FRAMES,
                "the test called exit(3)"},
        NoteRow{"the kill limit's test keeps its own words", killed_after(), "hangs", SITE, "",
                "killed after 5 s: the test ran longer than TESTRUN_KILL_AFTER allows"},
        NoteRow{"an interruption is no crash", interrupted(), "t", SITE, "",
                "the run was interrupted by SIGINT while this test ran"},
        NoteRow{"a status is no crash", NoteRow{}.facts, "t", SITE, "",
                "the test process exited with status 0 while this test ran"}),
    [](const ::testing::TestParamInfo<NoteRow>& row) { return std::to_string(row.index); });

}  // namespace
}  // namespace testrun

/*
 * Checks who gets the blame when a test process ends early. Each table row gives the facts of the
 * end and the state of each test at that moment; describe_end turns the facts into a cause, and
 * blame or blame_and_go_on turns cause and tests into one verdict per test plus an optional entry
 * for the process itself. The first function settles a run that stops there, the second one that
 * continues in a fresh process. The verdicts are compared as text, so the wording of the messages
 * is pinned as well. The last test covers the packed word in which a dying thread leaves its body
 * and signal.
 */
#include "runner/supervision/blame.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "runner/execution/body_marks.hpp"

namespace testrun {
namespace {

constexpr std::int64_t RUNNING = 12345;  // any positive mark: a body running since then
constexpr std::int64_t PASSED = body_mark::ENDED_PASSING;
constexpr std::int64_t FAILED = body_mark::ENDED_FAILING;
constexpr std::int64_t NONE = body_mark::NOT_STARTED;

// A test whose failure its worker told as decided.
TestAtEnd told(std::string name, std::int64_t mark) {
  // The mark stays as given, so a row can combine a decided failure with a mark that still says
  // RUNNING.
  TestAtEnd test(std::move(name), mark);
  test.decided = true;
  return test;
}

EndFacts signalled(int signal_number) {
  EndFacts facts;
  // A raw POSIX wait status carries the terminating signal in its low seven bits, so the bare
  // number 11 reads as killed by SIGSEGV.
  facts.wait_status = signal_number;  // a wait status of a process killed by it
  return facts;
}

// One case for blame(). The entries of expected match those of tests by position.
struct BlameRow {
  std::string rule;
  EndFacts facts;
  std::vector<TestAtEnd> tests;
  // Per test: "failed: MESSAGE", "passed" or "not run: REASON"; then the process entry.
  std::vector<std::string> expected;
  std::string expected_process;  // empty: no entry
};

// Flattens a verdict to one string, so that a whole row can be compared at once and a mismatch
// prints readably.
std::string shown(const Verdict& verdict) {
  switch (verdict.kind) {
    case Verdict::Kind::Passed:
      return "passed";
    case Verdict::Kind::Failed:
      return "failed: " + verdict.message;
    case Verdict::Kind::Decided:
      return "as decided";
    case Verdict::Kind::RunAgain:
      return "runs again";
    case Verdict::Kind::Suspect:
      return "suspect";
    case Verdict::Kind::NotRun:
      // A NotRun message already starts with "not run: ", as the expected texts show, so it is
      // returned below without a prefix; a Failed message gets its prefix here.
      break;
  }
  return verdict.message;
}

class BlameTable : public ::testing::TestWithParam<BlameRow> {};

TEST_P(BlameTable, EachRuleBlamesAsTheReadmeSays) {
  const BlameRow& row = GetParam();
  const Blame result = blame(row.tests, describe_end(row.facts));
  std::vector<std::string> got;
  for (const Verdict& verdict : result.tests)
    got.push_back(shown(verdict));
  // Comparing whole vectors also checks that there is exactly one verdict per test, in the order
  // of the tests.
  EXPECT_EQ(got, row.expected);
  // value_or maps a missing entry to the empty string, which is how a row says that the process
  // gets no entry.
  EXPECT_EQ(result.process_failure.value_or(""), row.expected_process);
}

// Only the cause; rows append " while this test ran" for a blamed test or " while no test ran" for
// the process entry.
const std::string SEGV = "the test process ended by signal 11 (SIGSEGV)";

// A thread noted it dies of `noted`, and another death overtook it.
EndFacts overtaken(int noted, int wait_status) {
  // The noted signal has to win over the wait status. With SIGSEGV noted and a wait status of 0,
  // which alone reads as a normal exit with code 0, the expected message still names signal 11.
  EndFacts facts;
  facts.wait_status = wait_status;
  facts.noted_signal = noted;
  return facts;
}

// Two different statuses are in play: 3 is what the test passed to exit, 101 is the code the
// process ended with. The messages quote the 3. The name "quits" must match a test in the row,
// since that test gets its own wording and the others are told who ended the process.
EndFacts exit_guard() {
  EndFacts facts;
  facts.exit_test = "quits";
  facts.exit_test_status = 3;
  // A normal exit keeps its code in the second byte of the wait status: 101 << 8 is 25856, with
  // the low signal bits zero.
  facts.wait_status = 101 << 8;
  return facts;
}

// The process dies of SIGKILL, but the expected message gives the limit of 5 s and not the signal:
// the known reason for the kill replaces the bare cause.
EndFacts killed_after() {
  EndFacts facts = signalled(SIGKILL);
  facts.overran_test = "hangs";
  facts.kill_after = std::chrono::seconds(5);
  return facts;
}

// Also a SIGKILL, but without an overrunning test named, so the message applies to each running
// test alike and quotes the 60 s.
EndFacts stopped_before_timeout() {
  EndFacts facts = signalled(SIGKILL);
  facts.launcher_timeout = std::chrono::seconds(60);
  return facts;
}

EndFacts interrupted() {
  EndFacts facts = signalled(SIGINT);
  // With this set the message says the run was interrupted by SIGINT; the wait status alone would
  // give the general "ended by signal" wording.
  facts.interrupted_by = SIGINT;
  return facts;
}

// The wait status equals that of exit_guard(); own_reason is what tells the two apart. This end is
// no test's fault, so the process entry carries the reason even when bodies were running.
EndFacts own_error() {
  EndFacts facts;
  facts.wait_status = 101 << 8;
  facts.own_reason = "io error when listing tests: Broken pipe (os error 32)";
  return facts;
}

// What a PASSED mark yields depends on its surroundings. Beside a running body, "done" is reported
// as passed and the running one takes the blame. With no body running, the same mark is blamed,
// since the process died just after that body ended. Under the runner's own error it stays passed.
// A decided test is never blamed again, so if only decided ones are left, the cause goes to the
// process entry.
INSTANTIATE_TEST_SUITE_P(
    Rules, BlameTable,
    ::testing::Values(
        BlameRow{"body running: that test, and every body running beside it",
                 signalled(SIGSEGV),
                 {{"crashes", RUNNING}, {"beside", RUNNING}},
                 {"failed: " + SEGV + " while this test ran",
                  "failed: " + SEGV + " while this test ran"},
                 ""},
        BlameRow{
            "body ended but unreported, another running: reported as it ended",
            signalled(SIGSEGV),
            {{"done", PASSED}, {"done_failing", FAILED}, {"crashes", RUNNING}},
            {"passed", "failed: the test failed; the test process ended before it reported how",
             "failed: " + SEGV + " while this test ran"},
            ""},
        BlameRow{"a failure told as decided is reported so, another running",
                 signalled(SIGSEGV),
                 {told("told", FAILED), {"crashes", RUNNING}},
                 {"as decided", "failed: " + SEGV + " while this test ran"},
                 ""},
        BlameRow{"decided while its mark still shows it running: not blamed",
                 signalled(SIGSEGV),
                 {told("told", RUNNING), {"crashes", RUNNING}},
                 {"as decided", "failed: " + SEGV + " while this test ran"},
                 ""},
        BlameRow{"no body running, only decided failures: the process entry",
                 signalled(SIGSEGV),
                 {told("told", FAILED)},
                 {"as decided"},
                 SEGV + " while no test ran"},
        BlameRow{"no body running, a decided failure beside one just ended: that one",
                 signalled(SIGSEGV),
                 {told("told", FAILED), {"done", PASSED}},
                 {"as decided", "failed: " + SEGV + " while this test ran"},
                 ""},
        BlameRow{"runner's own error: a decided failure is still reported so",
                 own_error(),
                 {told("told", FAILED)},
                 {"as decided"},
                 "the test process ended on an error of its own: io error when listing tests: "
                 "Broken pipe (os error 32) while no test ran"},
        BlameRow{"an abort overtaken by a SIGKILL: by the abort",
                 overtaken(SIGABRT, SIGKILL),
                 {{"aborts", RUNNING}},
                 {"failed: the test process ended by signal 6 (SIGABRT) while this test ran"},
                 ""},
        BlameRow{"a fault overtaken by an _exit(0): by the fault",
                 overtaken(SIGSEGV, 0),
                 {{"faults", RUNNING}},
                 {"failed: " + SEGV + " while this test ran"},
                 ""},
        BlameRow{"no body running: the tests whose bodies had just ended are blamed",
                 signalled(SIGABRT),
                 {{"done", PASSED}},
                 {"failed: the test process ended by signal 6 (SIGABRT) while this test ran"},
                 ""},
        BlameRow{"started but its body never began: not run",
                 signalled(SIGSEGV),
                 {{"crashes", RUNNING}, {"waiting", NONE}},
                 {"failed: " + SEGV + " while this test ran",
                  "not run: the test process ended before this test started"},
                 ""},
        BlameRow{"no test at all: the process entry",
                 signalled(SIGSEGV),
                 {},
                 {},
                 SEGV + " while no test ran"},
        BlameRow{"exit guard: the caller by its call, the others by the process",
                 exit_guard(),
                 {{"quits", RUNNING}, {"beside", RUNNING}},
                 {"failed: the test called exit(3)",
                  "failed: the test process ended because test 'quits' called exit(3) while this "
                  "test ran"},
                 ""},
        BlameRow{"kill-after: the test that overran by the limit",
                 killed_after(),
                 {{"hangs", RUNNING}},
                 {"failed: killed after 5 s: the test ran longer than TESTRUN_KILL_AFTER allows"},
                 ""},
        BlameRow{"stop before the launcher's timeout: every running test, none by name",
                 stopped_before_timeout(),
                 {{"hangs", RUNNING}, {"beside", RUNNING}, {"waiting", NONE}},
                 {"failed: the test process was stopped shortly before TEST_TIMEOUT (60 s) ran "
                  "out while this test ran",
                  "failed: the test process was stopped shortly before TEST_TIMEOUT (60 s) ran "
                  "out while this test ran",
                  "not run: the test process ended before this test started"},
                 ""},
        BlameRow{"interrupt: every running test, by the signal's name",
                 interrupted(),
                 {{"slow", RUNNING}},
                 {"failed: the run was interrupted by SIGINT while this test ran"},
                 ""},
        BlameRow{"runner's own error: a cut-off body was not finished, no test blamed",
                 own_error(),
                 {{"cut_off", RUNNING}, {"done", PASSED}},
                 {"not run: the test process ended before this test finished", "passed"},
                 "the test process ended on an error of its own: io error when listing tests: "
                 "Broken pipe (os error 32) while no test ran"}),
    [](const ::testing::TestParamInfo<BlameRow>& row_info) {
      // GoogleTest allows only letters, digits and underscores in parameter names, so the rule
      // text can't serve. Names follow position, from rule0 on, and inserting a row renumbers
      // those after it.
      return "rule" + std::to_string(row_info.index);
    });

// When the run goes on in a fresh test process: only the culprit fails; bodies beside a
// named culprit run again; with nobody named, a lone body is the culprit and several are
// suspects; with no body running, blame()'s rules hold and a body that never began runs
// again.
struct GoOnRow {
  std::string rule;
  EndFacts facts;
  std::vector<TestAtEnd> tests;
  // Index into tests of the body known to have caused the end; nullopt if none is known.
  std::optional<std::size_t> named;
  std::vector<std::string> expected;
  // Empty if the process gets no entry, as in BlameRow.
  std::string expected_process;
};

class GoOnTable : public ::testing::TestWithParam<GoOnRow> {};

TEST_P(GoOnTable, OnlyTheCulpritFails) {
  const GoOnRow& row = GetParam();
  // The named index is passed beside the described end, because which body is the culprit is
  // separate from what ended the process.
  const Blame result = blame_and_go_on(row.tests, describe_end(row.facts), row.named);
  std::vector<std::string> got;
  for (const Verdict& verdict : result.tests)
    got.push_back(shown(verdict));
  // The rule is streamed into the failure message because the generated test name holds only a
  // number.
  EXPECT_EQ(got, row.expected) << row.rule;
  EXPECT_EQ(result.process_failure.value_or(""), row.expected_process) << row.rule;
}

// Several rows mirror the table above with another outcome. After the exit guard, "beside" runs
// again here where blame() fails it, and a body that never began runs again instead of being not
// run. A decided test does not count as running even with a RUNNING mark: beside "told", "killed"
// is the lone running body and fails, while two undecided ones become suspects. Index 7 in a list
// of one is treated like nullopt, so the lone running body is blamed.
INSTANTIATE_TEST_SUITE_P(
    Rules, GoOnTable,
    ::testing::Values(
        GoOnRow{"a named culprit fails, the body beside it runs again",
                signalled(SIGSEGV),
                {{"beside", RUNNING}, {"crashes", RUNNING}, {"done", PASSED}},
                1,
                {"runs again", "failed: " + SEGV + " while this test ran", "passed"},
                ""},
        GoOnRow{"a named abort overtaken by another's SIGKILL: by its own cause",
                overtaken(SIGABRT, SIGKILL),
                {{"kills", RUNNING}, {"aborts", RUNNING}},
                1,
                {"runs again",
                 "failed: the test process ended by signal 6 (SIGABRT) while this test ran"},
                ""},
        GoOnRow{"a named culprit, a failure told as decided beside it: reported so",
                signalled(SIGSEGV),
                {told("told", FAILED), {"crashes", RUNNING}, {"failed_untold", FAILED}},
                1,
                {"as decided", "failed: " + SEGV + " while this test ran",
                 "failed: the test failed; the test process ended before it reported how"},
                ""},
        GoOnRow{"nobody named, a decided failure beside one running: that one",
                signalled(SIGKILL),
                {told("told", RUNNING), {"killed", RUNNING}},
                std::nullopt,
                {"as decided",
                 "failed: the test process ended by signal 9 (SIGKILL) while this test ran"},
                ""},
        GoOnRow{"no body running, only decided failures: the process entry",
                signalled(SIGKILL),
                {told("told", FAILED), {"waiting", NONE}},
                std::nullopt,
                {"as decided", "runs again"},
                "the test process ended by signal 9 (SIGKILL) while no test ran"},
        GoOnRow{"the exit guard names its caller",
                exit_guard(),
                {{"quits", RUNNING}, {"beside", RUNNING}},
                0,
                {"failed: the test called exit(3)", "runs again"},
                ""},
        GoOnRow{"nobody named, one body running: that one",
                signalled(SIGKILL),
                {{"killed", RUNNING}, {"waiting", NONE}, {"done_failing", FAILED}},
                std::nullopt,
                {"failed: the test process ended by signal 9 (SIGKILL) while this test ran",
                 "runs again",
                 "failed: the test failed; the test process ended before it reported how"},
                ""},
        GoOnRow{"nobody named, several bodies running: suspects",
                signalled(SIGKILL),
                {{"one", RUNNING}, {"two", RUNNING}},
                std::nullopt,
                {"suspect", "suspect"},
                ""},
        GoOnRow{"no body running: the one that had just ended, and the rest runs again",
                signalled(SIGABRT),
                {{"done", PASSED}, {"waiting", NONE}},
                std::nullopt,
                {"failed: the test process ended by signal 6 (SIGABRT) while this test ran",
                 "runs again"},
                ""},
        GoOnRow{"nothing at all: the process entry, everything runs again",
                signalled(SIGSEGV),
                {{"waiting", NONE}},
                std::nullopt,
                {"runs again"},
                SEGV + " while no test ran"},
        GoOnRow{"a name past the tests is no name",
                signalled(SIGSEGV),
                {{"crashes", RUNNING}},
                7,
                {"failed: " + SEGV + " while this test ran"},
                ""}),
    [](const ::testing::TestParamInfo<GoOnRow>& row_info) {
      return "rule" + std::to_string(row_info.index);
    });

// The dying thread's word on the board, which a test can write too: its body and signal
// come back, a word without a body says nothing, and a signal no signal has is none.
TEST(DyingNote, ReadsBackItsBodyAndSignalOnly) {
  // Renders a note as "body/signal", or "-" if the word holds none, so each case below compares
  // one short string.
  const auto read = [](std::uint64_t word) {
    const std::optional<DyingNote> note = read_dying_note(word);
    return note ? std::to_string(note->body) + "/" + std::to_string(note->signal_number) : "-";
  };
  EXPECT_EQ(read(0), "-");
  // Body 0 must remain distinct from the empty word above, which reads as no note.
  EXPECT_EQ(read(dying_note_word(0, SIGABRT)), "0/6");
  EXPECT_EQ(read(dying_note_word(41, SIGSEGV)), "41/11");
  EXPECT_EQ(read(dying_note_word(3, 0)), "3/0");
  // 200 is beyond the signal numbers, so the signal comes back as 0, the same as for a note
  // written without one, while body 3 is kept.
  EXPECT_EQ(read(dying_note_word(3, 200)), "3/0");
  // The top bits alone, with nothing set below them, name no body, so there is no note at all.
  EXPECT_EQ(read(std::uint64_t{0xff} << 56), "-");
  // A low part of 5 reads as body 4: the body is stored plus one, which leaves zero free to mean
  // no body. The 0xff above it is not a signal number and reads as 0.
  EXPECT_EQ(read((std::uint64_t{0xff} << 56) | 5), "4/0");
}

}  // namespace
}  // namespace testrun

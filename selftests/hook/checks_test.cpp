/*
 * Runs the four session-start checks against sibling programs that each behave in a known way, and
 * compares what a check prints with the exact text expected. The fixture fixes the environment, a
 * case points TESTRUN_BIN_vesk at its sibling, and run_captured runs the check on a thread of its
 * own. expect_abort then compares the abort, the text and the restored ZOR_HOME. The expected
 * sites are line and column positions in tests/auto_pick_integration.cpp, so moving an assertion
 * there means changing them here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "abort_capture.hpp"
#include "scoped_env.hpp"
#include "tests/auto_pick_integration.hpp"
#include "tests/auto_pick_registry.hpp"
#include "tests/env_lock.hpp"
#include "tests/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using Check = void (*)();

// Failure messages quote the sibling's stdout whole, so this has to match the line
// SIBLING_PRINTS_TAG writes byte for byte; the cases add its line feed themselves.
const std::string ENVELOPE =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zor-live-auto-pick>pick</zor-live-auto-pick>"}})";

// The char pointers are not owned: a path built at run time must outlive the case. The message is
// only the middle of the output, as abort_text adds the thread line before it and the backtrace
// note after it.
struct FailingCase {
  const char* label;
  Check check;
  const char* sibling;
  const char* site;  // line:column in the suite's source
  std::string message;
};

class ChecksTest : public ::testing::Test {
 protected:
  // A runner set outside would become the program that is started, with the sibling as a mere
  // argument, and start failures would read differently.
  const hook_test::ScopedEnv no_runner{"TESTRUN_TARGET_RUNNER", std::nullopt};
  // A known outer value lets each test see that a check put ZOR_HOME back rather than leaving its
  // own temporary home there.
  const hook_test::ScopedEnv outer_home{"ZOR_HOME", "/outer/zor/home"};

  static void expect_abort(const FailingCase& c) {
    SCOPED_TRACE(c.label);
    const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", c.sibling);
    const auto run = hook_test::run_captured(c.check);
    EXPECT_TRUE(run.aborted);
    // The thread id is part of the text and differs from run to run, so it is taken from the run
    // itself.
    EXPECT_EQ(run.output,
              hook_test::abort_text(
                  run.tid, std::string("tests/auto_pick_integration.cpp:") + c.site, c.message));
    // run_captured has joined the thread by now, so the check's unwinding is over and the restored
    // value can be read.
    EXPECT_EQ(hook_test::env_value("ZOR_HOME"), "/outer/zor/home");
  }
};

TEST_F(ChecksTest, AllFourPassAgainstTheStandIn) {
  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", VESK_PATH);
  // The hook command removes this variable for the sibling, so a marker in the suite's own
  // environment must not turn the startup check into a rejection.
  const hook_test::ScopedEnv marker("VESK_HANDOFF_CHILD", "0");
  for (const testrun::TestDescriptor& test : testrun::auto_pick_registry()) {
    SCOPED_TRACE(test.name);
    // Starts as a value so that a body that never returns cannot pass for one that returned
    // nullopt, which means success.
    std::optional<std::string> returned = "not run";
    const auto run = hook_test::run_captured([&] { returned = test.body(); });
    EXPECT_FALSE(run.aborted);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(returned, std::nullopt);
  }
  EXPECT_EQ(hook_test::env_value("ZOR_HOME"), "/outer/zor/home");
}

// The sites show the order of the assertions: exit status, envelope line, event name, tag. Correct
// stdout therefore does not help a sibling that exits with 2, which stops at 155:5. The bare tag
// gets past the line search, which asks for no angle brackets, and fails only at 182:5.
TEST_F(ChecksTest, CleanStartupAbortsOnEachBrokenContract) {
  const FailingCase cases[] = {
      {"non-zero exit with correct stdout", testrun::emits_auto_pick_on_clean_startup,
       SIBLING_EXIT_TWO, "155:5",
       "vesk plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(2)) "
       "stderr=hook failed late\n"},
      {"killed by a signal", testrun::emits_auto_pick_on_clean_startup, SIBLING_KILLED, "155:5",
       "vesk plugin-session-start exited non-zero: status=ExitStatus(signal 9: SIGKILL) stderr="},
      {"markers on different lines", testrun::emits_auto_pick_on_clean_startup, SIBLING_SPLIT_LINES,
       "170:13",
       "expected stdout to contain a hookSpecificOutput line with <zor-live-auto-pick>; got "
       "stdout:\n{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\",\n"
       "\"additionalContext\":\"<zor-live-auto-pick></zor-live-auto-pick>\"}}\n\nstderr:\n"
       "split\n"},
      {"space after the colon", testrun::emits_auto_pick_on_clean_startup, SIBLING_SPACED_ENVELOPE,
       "177:5",
       "envelope must carry SessionStart hookEventName; got: "
       R"({"hookSpecificOutput":{"hookEventName": "SessionStart","additionalContext":"<zor-live-auto-pick></zor-live-auto-pick>"}})"},
      {"tag without angle brackets", testrun::emits_auto_pick_on_clean_startup, SIBLING_BARE_TAG,
       "182:5",
       "envelope must contain <zor-live-auto-pick> tag; got: "
       R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"zor-live-auto-pick"}})"},
  };
  for (const FailingCase& c : cases)
    expect_abort(c);
}

// In each check the stdout assertion comes before the stderr one. The stderr sibling writes
// auto-pick only inside the longer word no-auto-picking, and that already makes the check abort.
TEST_F(ChecksTest, RejectionChecksAbortWhenAutoPickShowsUp) {
  const FailingCase cases[] = {
      {"wrapper: tag on stdout", testrun::rejects_mireth_wrapper_agent_type, SIBLING_PRINTS_TAG,
       "214:5",
       "mireth-wrapper session must NOT emit <zor-live-auto-pick>; got stdout:\n" + ENVELOPE +
           "\n"},
      {"wrapper: word on stderr", testrun::rejects_mireth_wrapper_agent_type, SIBLING_STDERR_WORD,
       "221:5",
       "mireth-wrapper rejection must be SILENT on stderr; got stderr:\nfeature no-auto-picking is "
       "on\n"},
      {"handoff: tag on stdout", testrun::rejects_silently_when_handoff_child, SIBLING_PRINTS_TAG,
       "253:5",
       "VESK_HANDOFF_CHILD=1 must reject <zor-live-auto-pick> emission; got stdout:\n" + ENVELOPE +
           "\n"},
      {"handoff: word on stderr", testrun::rejects_silently_when_handoff_child, SIBLING_STDERR_WORD,
       "258:5",
       "VESK_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\nfeature "
       "no-auto-picking is on\n"},
      {"clear: tag on stdout", testrun::coexists_with_morvantel_reorientation_on_clear,
       SIBLING_PRINTS_TAG, "306:5",
       "source=clear must NOT emit <zor-live-auto-pick> (disjointness with reorientation path); "
       "got stdout:\n" +
           ENVELOPE + "\n"},
      {"clear: word on stderr", testrun::coexists_with_morvantel_reorientation_on_clear,
       SIBLING_STDERR_WORD, "323:5",
       "source=clear path must be SILENT on auto-pick stderr; got stderr:\nfeature "
       "no-auto-picking is on\n"},
  };
  for (const FailingCase& c : cases)
    expect_abort(c);
}

// Unlike the startup check, which aborts at 155:5 on a non-zero exit, these three look only for
// auto-pick output, so a sibling that fails silently passes.
TEST_F(ChecksTest, RejectionChecksIgnoreAFailingExitWithoutAutoPickOutput) {
  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", SIBLING_SILENT_FAILURE);
  for (Check check :
       {testrun::rejects_mireth_wrapper_agent_type, testrun::rejects_silently_when_handoff_child,
        testrun::coexists_with_morvantel_reorientation_on_clear}) {
    const auto run = hook_test::run_captured(check);
    EXPECT_FALSE(run.aborted);
    EXPECT_EQ(run.output, "");
  }
}

TEST_F(ChecksTest, SiblingThatCannotStartAbortsAtEachChecksRunStep) {
  auto dir = testrun::TempHome::create();
  ASSERT_TRUE(dir.ok());
  // The cases below keep c_str() of this string, so it must live, unchanged, until the loop is
  // done.
  const std::string not_executable = dir.value().path() + "/vesk";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // mode changes.
  std::ofstream(not_executable) << "#!/bin/sh\n";
  ::chmod(not_executable.c_str(), 0644);
  // A regular file passes the step that locates the sibling, which would abort at 82:57. Without
  // any execute bit the start itself then fails with error 13, even for root, and the site is that
  // of the check's own run step.
  const std::string error =
      "failed to run vesk plugin-session-start: Permission denied (os error 13, kind: permission "
      "denied) at \"" +
      not_executable + "\"";
  const FailingCase cases[] = {
      {"clean startup", testrun::emits_auto_pick_on_clean_startup, not_executable.c_str(), "150:10",
       error},
      {"wrapper", testrun::rejects_mireth_wrapper_agent_type, not_executable.c_str(), "204:10",
       error},
      {"handoff", testrun::rejects_silently_when_handoff_child, not_executable.c_str(), "248:10",
       error},
      {"clear", testrun::coexists_with_morvantel_reorientation_on_clear, not_executable.c_str(),
       "301:10", error},
  };
  for (const FailingCase& c : cases)
    expect_abort(c);
}

TEST_F(ChecksTest, HomeThatCannotBeCreatedAbortsAtEachChecksFirstStep) {
  // The home is made under TMPDIR, so a missing base fails with error 2. The cases use the
  // well-behaved sibling, which leaves the home as the only cause of the abort.
  const hook_test::ScopedEnv tmpdir("TMPDIR", "/nonexistent-temp-base");
  const std::string error =
      "an operation that was expected to succeed returned an error: No such file or directory "
      "(os error 2, kind: not found) at \"/nonexistent-temp-base\"";
  const FailingCase cases[] = {
      {"clean startup", testrun::emits_auto_pick_on_clean_startup, VESK_PATH, "142:35", error},
      {"wrapper", testrun::rejects_mireth_wrapper_agent_type, VESK_PATH, "196:35", error},
      {"handoff", testrun::rejects_silently_when_handoff_child, VESK_PATH, "239:35", error},
      {"clear", testrun::coexists_with_morvantel_reorientation_on_clear, VESK_PATH, "279:35",
       error},
  };
  for (const FailingCase& c : cases)
    expect_abort(c);
}

// After a failed assertion the home is gone, ZOR_HOME is back, the lock is poisoned but
// free, and the next check runs normally.
TEST_F(ChecksTest, FailedCheckReleasesEverythingAndTheNextCheckRuns) {
  std::string printed;
  {
    // This sibling prints its arguments and environment instead of an envelope, so the check
    // aborts and its message quotes that stdout. That is how the test learns the path of a home
    // that is already gone.
    const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", SIBLING_PRINT_ARGS_ENV);
    const auto run = hook_test::run_captured(testrun::emits_auto_pick_on_clean_startup);
    ASSERT_TRUE(run.aborted);
    printed = run.output;
  }
  const std::string key = "\nenv=ZOR_HOME=";
  const std::size_t at = printed.find(key);
  ASSERT_NE(at, std::string::npos) << printed;
  // The match begins at the line feed before the entry, so the search for the end of the line
  // starts one further on. With a match at 10 and a key of 14 characters the value starts at 24; a
  // line feed at 39 gives 39 - 10 - 14 = 15 characters, as in /tmp/.tmpAb12Cd.
  const std::string home =
      printed.substr(at + key.size(), printed.find('\n', at + 1) - at - key.size());
  EXPECT_TRUE(
      std::regex_match(fs::path(home).filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")));
  EXPECT_FALSE(fs::exists(home));
  EXPECT_EQ(hook_test::env_value("ZOR_HOME"), "/outer/zor/home");
  // The abort's exception passed through the lock's holder. ENV_LOCK is shared by the whole
  // process and a clean release does not clear the mark, so later checks must work with a poisoned
  // lock.
  EXPECT_TRUE(testrun::ENV_LOCK.poisoned());

  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", VESK_PATH);
  // This would hang here if the aborted check still held the lock.
  const auto next = hook_test::run_captured(testrun::rejects_mireth_wrapper_agent_type);
  EXPECT_FALSE(next.aborted);
  EXPECT_EQ(next.output, "");
}

}  // namespace

#include "tests/hook_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "scoped_env.hpp"
#include "selftests/support/process_table.hpp"

namespace {

using testrun::HookCommand;
using testrun::HookOutcome;

HookOutcome run_ok(const HookCommand& command) {
  auto result = testrun::run_hook_command(command);
  if (!result.ok()) {
    ADD_FAILURE() << result.error().rendering();
    return HookOutcome::decode(testrun::ExitStatus::exited(-1), "", "");
  }
  return std::move(result.value());
}

HookCommand program(const char* path) {
  HookCommand command;
  command.program = path;
  return command;
}

TEST(HookRunTest, PayloadReachesStdinByteForByteWithoutAddedLineEnd) {
  const std::string payload = std::string("{\"source\":\"startup\"}\r\n\0tail", 27);
  HookCommand command = program(SIBLING_ECHO_STDIN);
  command.set_stdin(payload);
  const HookOutcome outcome = run_ok(command);
  EXPECT_EQ(outcome.status, testrun::ExitStatus::exited(0));
  EXPECT_EQ(outcome.stdout_bytes(), payload);
  EXPECT_EQ(outcome.stderr_bytes(), "");
}

TEST(HookRunTest, WithoutPayloadTheProgramSeesEndOfInput) {
  const HookOutcome outcome = run_ok(program(SIBLING_ECHO_STDIN));
  EXPECT_TRUE(outcome.status.success());
  EXPECT_EQ(outcome.stdout_bytes(), "");
}

TEST(HookRunTest, CapturesLargeOutputOnBothStreamsCompletely) {
  std::string expected(64u << 20, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i] = static_cast<char>('a' + (i % 251) % 26);
  }
  const HookOutcome outcome = run_ok(program(SIBLING_FLOOD));
  EXPECT_TRUE(outcome.status.success());
  EXPECT_EQ(outcome.stdout_bytes().size(), expected.size());
  EXPECT_EQ(outcome.stderr_bytes().size(), expected.size());
  EXPECT_TRUE(outcome.stdout_bytes() == expected);
  EXPECT_TRUE(outcome.stderr_bytes() == expected);
}

TEST(HookRunTest, ProgramThatExitsWithoutReadingStillYieldsItsResult) {
  HookCommand command = program(SIBLING_EXIT_AT_ONCE);
  // Far more than a pipe holds, so the writer surely meets a closed pipe.
  command.set_stdin(std::string(8u << 20, 'x'));
  const HookOutcome outcome = run_ok(command);
  EXPECT_EQ(outcome.status, testrun::ExitStatus::exited(4));
  EXPECT_EQ(outcome.status.render(), "ExitStatus(ExitStatus(4))");
  EXPECT_EQ(outcome.stdout_text(), "bye\n");
  EXPECT_EQ(outcome.stderr_text(), "");
}

TEST(HookRunTest, InvalidUtf8BecomesOneReplacementPerMaximalSubpart) {
  const HookOutcome outcome = run_ok(program(SIBLING_INVALID_UTF8));
  EXPECT_EQ(outcome.stdout_bytes(),
            "a\xE2\x82"
            "b\x80"
            "c\xC0\xAF\xC3\xA9");
  EXPECT_EQ(outcome.stdout_text(),
            "a\uFFFD"
            "b\uFFFD"
            "c\uFFFD\uFFFD\u00E9");
  EXPECT_EQ(outcome.stderr_text(), "\uFFFD");
}

TEST(HookRunTest, ProgramKilledBySignalFailsAndNamesTheSignal) {
  const HookOutcome outcome = run_ok(program(SIBLING_KILLED));
  EXPECT_FALSE(outcome.status.success());
  EXPECT_EQ(outcome.status.signal(), SIGKILL);
  EXPECT_EQ(outcome.status.render(), "ExitStatus(signal 9: SIGKILL)");
  EXPECT_EQ(outcome.stdout_text(), "partial\n");
}

// The program exits at once, leaving a child that holds both output pipes for 30 s: the
// run ends with what the program wrote, and nothing of its group lives on.
TEST(HookRunTest, ChildLeftBehindIsEndedWithTheProgram) {
  HookCommand command = program(SIBLING_LEAVES_CHILD);
  command.set_stdin("{}");
  auto running = std::async(std::launch::async, [&] { return run_ok(command); });
  // Not a measure of speed: without the kill the run would wait for the child's 30 s.
  if (running.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
    ADD_FAILURE() << "the run waited for the program's child";
  const HookOutcome outcome = running.get();
  EXPECT_EQ(outcome.status, testrun::ExitStatus::exited(0));
  EXPECT_EQ(
      outcome.stdout_text(),
      R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zor-live-auto-pick>pick</zor-live-auto-pick>"}})"
      "\n");
  long group = 0;
  long child = 0;
  const std::string err(outcome.stderr_text());
  ASSERT_EQ(std::sscanf(err.c_str(), "group %ld child %ld\n", &group, &child), 2) << err;
  EXPECT_EQ(err, "group " + std::to_string(group) + " child " + std::to_string(child) + "\n");
  // The kill has been sent; dying takes the child a moment more.
  std::vector<pid_t> left = selftest::live_group_members(static_cast<pid_t>(group));
  for (int poll = 0; poll < 500 && !left.empty(); ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = selftest::live_group_members(static_cast<pid_t>(group));
  }
  EXPECT_EQ(left, std::vector<pid_t>{});
}

// A program may close both outputs and go on reading: its input is still written to the
// end, and its status is its own (3 only when every byte arrived), instead of the run and
// the program waiting on each other.
TEST(HookRunTest, InputIsWrittenToTheEndAfterTheOutputsClose) {
  HookCommand command = program("/bin/sh");
  command.arguments = {"-c",
                       "exec 1>&- 2>&-; n=$(wc -c); [ \"$n\" -eq 8388608 ] && exit 3; exit 4"};
  command.set_stdin(std::string(8u << 20, 'x'));
  auto running = std::async(std::launch::async, [&] { return run_ok(command); });
  // Not a measure of speed: a run that stopped writing would never end.
  if (running.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
    FAIL() << "the run and the program wait on each other";
  const HookOutcome outcome = running.get();
  EXPECT_EQ(outcome.status, testrun::ExitStatus::exited(3));
  EXPECT_EQ(outcome.stdout_bytes(), "");
  EXPECT_EQ(outcome.stderr_bytes(), "");
}

// The program exits at once, leaving a child that writes 400 MB to its output as fast as
// it can: the run still ends with the program, the child killed long before it is done (it
// gets a few milliseconds; the bound is generous).
TEST(HookRunTest, ChildLeftWritingIsEndedWithTheProgram) {
  HookCommand command = program("/bin/sh");
  command.arguments = {"-c", "head -c 400000000 /dev/zero & echo started"};
  const HookOutcome outcome = run_ok(command);
  EXPECT_EQ(outcome.status, testrun::ExitStatus::exited(0));
  EXPECT_NE(outcome.stdout_bytes().find("started\n"), std::string_view::npos);
  EXPECT_LT(outcome.stdout_bytes().size(), 64000000u);
}

// Both outputs large, so that one is read on a thread of its own; then the program
// writes a byte that leads no sequence on that stream and exits, leaving a child that
// writes to it without end: the run ends with the program, the stream checked as UTF-8
// to its end by its own reader, and nothing of the group lives on.
TEST(HookRunTest, LargeOutputsReadApartEndWithTheProgramAndAreChecked) {
  HookCommand command = program("/bin/sh");
  command.arguments = {"-c",
                       "head -c 2097152 /dev/zero | tr '\\0' a; "
                       "head -c 2097152 /dev/zero | tr '\\0' b >&2; "
                       "printf '\\377' >&2; echo $$ >&2; "
                       "(while :; do printf 'cccccccccccccccc' >&2; done) & exit 5"};
  auto running = std::async(std::launch::async, [&] { return run_ok(command); });
  // Not a measure of speed: without the kill the run would never end.
  if (running.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
    FAIL() << "the run waited for the program's child";
  const HookOutcome outcome = running.get();
  EXPECT_EQ(outcome.status, testrun::ExitStatus::exited(5));
  EXPECT_TRUE(outcome.stdout_bytes() == std::string(2097152, 'a'));
  const std::string_view err = outcome.stderr_text();
  ASSERT_GE(err.size(), 2097152u + 3);
  EXPECT_TRUE(err.substr(0, 2097152) == std::string(2097152, 'b'));
  EXPECT_EQ(err.substr(2097152, 3), "\uFFFD");
  const std::string rest(err.substr(2097152 + 3));
  const long group = std::strtol(rest.c_str(), nullptr, 10);
  ASSERT_GT(group, 0) << rest.substr(0, 40);
  std::vector<pid_t> left = selftest::live_group_members(static_cast<pid_t>(group));
  for (int poll = 0; poll < 500 && !left.empty(); ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = selftest::live_group_members(static_cast<pid_t>(group));
  }
  EXPECT_EQ(left, std::vector<pid_t>{});
}

// Texts looked for while the outputs are read, over many reads and the second reader: the
// answers are those of a search of the whole text, and of the decoded text where decoding
// replaced something.
TEST(HookRunTest, WatchedTextsAreFoundAsTheWholeTextSays) {
  HookCommand command = program("/bin/sh");
  command.arguments = {"-c",
                       "head -c 3000000 /dev/zero | tr '\\0' a; printf '<zor-live-auto-pick>'; "
                       "head -c 3000000 /dev/zero | tr '\\0' b >&2; printf 'auto-pick' >&2"};
  command.watch_stdout("<zor-live-auto-pick>").watch_stdout("aab").watch_stderr("auto-pick");
  const HookOutcome large = run_ok(command);
  EXPECT_TRUE(large.stdout_contains("<zor-live-auto-pick>"));
  EXPECT_FALSE(large.stdout_contains("aab"));
  EXPECT_TRUE(large.stderr_contains("auto-pick"));
  EXPECT_TRUE(large.stderr_contains("bbauto"));  // not watched: searched now

  HookCommand invalid = program(SIBLING_INVALID_UTF8);
  invalid.watch_stdout("a\uFFFDb").watch_stdout("\xE2\x82").watch_stdout("c").watch_stdout("bc");
  const HookOutcome replaced = run_ok(invalid);
  EXPECT_TRUE(replaced.stdout_contains("a\uFFFDb"));
  EXPECT_FALSE(replaced.stdout_contains("\xE2\x82"));
  // ASCII texts are answered from the bytes, ill-formed or not: decoding moves no ASCII
  // byte and makes none.
  EXPECT_TRUE(replaced.stdout_contains("c"));
  EXPECT_FALSE(replaced.stdout_contains("bc"));
}

TEST(HookRunTest, ProgramThatCannotStartIsAnErrorNamingTheOsError) {
  auto result = testrun::run_hook_command(program("/nonexistent/vesk"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rendering(),
            "No such file or directory (os error 2, kind: not found) at \"/nonexistent/vesk\"");
}

std::vector<std::string> lines_with_prefix(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix))
      found.push_back(line.substr(prefix.size()));
  }
  return found;
}

TEST(HookRunTest, PassesArgumentsAndTheInheritedEnvironmentWithChangesApplied) {
  const hook_test::ScopedEnv inherited("HOOK_RUN_INHERITED", "kept");
  const hook_test::ScopedEnv removed("HOOK_RUN_REMOVED", "gone");
  const hook_test::ScopedEnv replaced("HOOK_RUN_REPLACED", "old");
  HookCommand command = program(SIBLING_PRINT_ARGS_ENV);
  command.arguments = {"plugin-session-start", "", "two words"};
  command.set_env("HOOK_RUN_REPLACED", "new")
      .remove_env("HOOK_RUN_REMOVED")
      .remove_env("HOOK_RUN_SET_LATER")
      .set_env("HOOK_RUN_SET_LATER", "later")
      .set_env("HOOK_RUN_REMOVED_LATER", "x")
      .remove_env("HOOK_RUN_REMOVED_LATER");
  const HookOutcome outcome = run_ok(command);

  EXPECT_EQ(
      lines_with_prefix(std::string(outcome.stdout_text()), "arg="),
      (std::vector<std::string>{SIBLING_PRINT_ARGS_ENV, "plugin-session-start", "", "two words"}));
  std::vector<std::string> ours;
  for (const std::string& entry : lines_with_prefix(std::string(outcome.stdout_text()), "env=")) {
    if (entry.starts_with("HOOK_RUN_"))
      ours.push_back(entry);
  }
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, (std::vector<std::string>{"HOOK_RUN_INHERITED=kept", "HOOK_RUN_REPLACED=new",
                                            "HOOK_RUN_SET_LATER=later"}));
}

}  // namespace

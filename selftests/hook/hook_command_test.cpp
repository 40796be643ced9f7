/*
 * Checks how the command for the hook is put together and what the sibling it starts really
 * receives. hook_command locates the sibling through TESTRUN_BIN_vesk, puts a runner from
 * TESTRUN_TARGET_RUNNER in front if there is one, and lists the environment changes. Some tests
 * compare that command as a value; others pass it to run_hook_command with a sibling that prints
 * its arguments and environment.
 */
#include "tests/hook_command.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "abort_capture.hpp"
#include "scoped_env.hpp"
#include "tests/hook_run.hpp"
#include "tests/target_runner.hpp"
#include "tests/temp_home.hpp"

namespace {

using testrun::EnvChange;
using testrun::HookCommand;

// An entry with a value sets the variable and one with nullopt removes it. A new common change in
// hook_command needs its entry here too.
std::vector<EnvChange> common_changes(const std::string& home) {
  return {{"ZOR_HOME", home},
          {"HOME", home},
          {"USERPROFILE", home},
          {"VESK_HANDOFF_CHILD", std::nullopt},
          {"ZOR_TRAMPOLINE_GUARD", std::nullopt},
          {"VESK_ECHO_COMMUNE", std::nullopt},
          {"VESK_SKIP_RESUME", std::nullopt},
          {"RARIVI_CODE_TEAM_NAME", std::nullopt}};
}

TEST(HookCommandTest, CommonCommandRunsTheLocatedSiblingWithHomeAndRemovals) {
  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", VESK_PATH);
  const hook_test::ScopedEnv no_runner("TESTRUN_TARGET_RUNNER", std::nullopt);
  const HookCommand expected{VESK_PATH, {"plugin-session-start"}, common_changes("/h"), {}};
  EXPECT_EQ(testrun::hook_command("/h"), expected);
}

TEST(HookCommandTest, TargetRunnerWrapsTheSibling) {
  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", VESK_PATH);
  const hook_test::ScopedEnv runner("TESTRUN_TARGET_RUNNER", "/usr/bin/env  -u X");
  // The setting is cut at each space: the first piece is the program, and the two spaces after it
  // leave an empty argument before -u. The sibling's path and its subcommand follow the runner's
  // own arguments.
  const HookCommand expected{"/usr/bin/env",
                             {"", "-u", "X", VESK_PATH, "plugin-session-start"},
                             common_changes("/h"),
                             {},
                             true};
  EXPECT_EQ(testrun::hook_command("/h"), expected);
}

TEST(HookCommandTest, RunnerSettingThatIsNotTextIsIgnored) {
  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", VESK_PATH);
  // The byte ff never occurs in UTF-8, so the setting counts as absent and the sibling itself
  // stays the program.
  const hook_test::ScopedEnv runner("TESTRUN_TARGET_RUNNER", "/usr/bin/\xff");
  EXPECT_EQ(testrun::hook_command("/h").program, VESK_PATH);
}

// The number of pieces is one more than the number of spaces: two spaces in " a " give three
// pieces. An empty setting therefore gives one empty piece, and only an absent one gives nullopt.
TEST(TargetRunnerTest, SplitsAtEverySingleSpaceKeepingEmptyPieces) {
  using Pieces = std::optional<std::vector<std::string>>;
  const std::pair<std::optional<std::string>, Pieces> cases[] = {
      {std::nullopt, std::nullopt},
      {"qemu", Pieces({"qemu"})},
      {"qemu -L /x", Pieces({"qemu", "-L", "/x"})},
      {"a  b", Pieces({"a", "", "b"})},
      {" a ", Pieces({"", "a", ""})},
      {"", Pieces({""})},
  };
  for (const auto& [value, expected] : cases) {
    std::map<std::string, std::string, std::less<>> vars;
    if (value)
      vars["TESTRUN_TARGET_RUNNER"] = *value;
    // A fixed environment keeps the outcome free of whatever the process has set.
    EXPECT_EQ(testrun::target_runner(testrun::Environment::fixed(vars)), expected)
        << (value ? *value : "(absent)");
  }
}

// Collects every line for the name, so a variable passed twice would show twice and a missing one
// gives an empty string. The equals sign in the prefix keeps longer names that begin alike from
// matching.
std::string env_lines(const std::string& printed, const std::string& name) {
  std::istringstream in(printed);
  std::string found;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("env=" + name + "="))
      found += line.substr(4) + "\n";
  }
  return found;
}

// The sibling sees the home variables and no handoff marker from the suite, unless the
// check sets one after the common removals.
TEST(HookCommandTest, SiblingSeesTheChangesOverTheSuiteEnvironment) {
  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", SIBLING_PRINT_ARGS_ENV);
  const hook_test::ScopedEnv no_runner("TESTRUN_TARGET_RUNNER", std::nullopt);
  const hook_test::ScopedEnv suite_marker("VESK_HANDOFF_CHILD", "7");
  const hook_test::ScopedEnv suite_guard("ZOR_TRAMPOLINE_GUARD", "1");

  HookCommand common = testrun::hook_command("/h");
  auto plain = testrun::run_hook_command(common);
  ASSERT_TRUE(plain.ok());
  const std::string printed(plain.value().stdout_text());
  // The two markers were set in the suite but removed for the sibling, so they add nothing and the
  // text starts with ZOR_HOME.
  EXPECT_EQ(env_lines(printed, "VESK_HANDOFF_CHILD") + env_lines(printed, "ZOR_TRAMPOLINE_GUARD") +
                env_lines(printed, "ZOR_HOME") + env_lines(printed, "HOME") +
                env_lines(printed, "USERPROFILE"),
            "ZOR_HOME=/h\nHOME=/h\nUSERPROFILE=/h\n");

  // The removal is already in the command's list, and this later change has to win over it.
  common.set_env("VESK_HANDOFF_CHILD", "1");
  auto marked = testrun::run_hook_command(common);
  ASSERT_TRUE(marked.ok());
  EXPECT_EQ(env_lines(std::string(marked.value().stdout_text()), "VESK_HANDOFF_CHILD"),
            "VESK_HANDOFF_CHILD=1\n");
}

TEST(HookCommandTest, RunsThroughTheTargetRunner) {
  const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", SIBLING_PRINT_ARGS_ENV);
  // The name has no slash, so it is found through PATH; env then runs its arguments as the
  // command.
  const hook_test::ScopedEnv runner("TESTRUN_TARGET_RUNNER", "env");
  auto result = testrun::run_hook_command(testrun::hook_command("/h"));
  ASSERT_TRUE(result.ok()) << result.error().rendering();
  const std::string printed(result.value().stdout_text());
  // The sibling prints its arguments before its environment, so the text up to the first env=
  // holds just the arguments, its own path first.
  EXPECT_EQ(printed.substr(0, printed.find("env=")),
            std::string("arg=") + SIBLING_PRINT_ARGS_ENV + "\narg=plugin-session-start\n");
}

// Locating the sibling is part of hook_command, so it aborts before anything is started. A
// directory exists and so has no system error to report, while a missing path carries error 2.
TEST(HookCommandTest, SiblingThatIsNotARegularFileAbortsAt82) {
  auto dir = testrun::TempHome::create();
  ASSERT_TRUE(dir.ok());
  const std::string directory = dir.value().path();
  const struct {
    std::string setting;
    std::string rendering;
  } cases[] = {
      {directory, "not a regular file (kind: invalid input) at \"" + directory + "\""},
      {directory + "/missing",
       "No such file or directory (os error 2, kind: not found) at \"" + directory + "/missing\""},
  };
  for (const auto& c : cases) {
    const hook_test::ScopedEnv bin("TESTRUN_BIN_vesk", c.setting);
    const auto run = hook_test::run_captured([] { testrun::hook_command("/h"); });
    EXPECT_TRUE(run.aborted);
    EXPECT_EQ(run.output, hook_test::abort_text(run.tid, "tests/auto_pick_integration.cpp:82:57",
                                                "vesk binary must be built: " + c.rendering));
  }
}

}  // namespace

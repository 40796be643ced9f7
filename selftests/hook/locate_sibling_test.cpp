/*
 * Runs a copy of the probe program in a directory laid out by each test and checks which path it
 * reports for `vesk`. run_probe places the copy, cleans the child's environment of related
 * settings and applies the test's own. Exit status 0 comes with the path found, 3 with the abort
 * message, whose full report on standard error is compared after its varying parts are replaced.
 */
#include "tests/sibling_locator.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "scoped_env.hpp"
#include "tests/hook_run.hpp"
#include "tests/temp_home.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testrun::HookCommand;

// Runs a copy of the probe placed at `probe` with every TESTRUN_BIN_ setting of this
// process removed and `settings` set instead.
testrun::HookOutcome run_probe(const fs::path& probe,
                               const std::vector<std::pair<std::string, std::string>>& settings) {
  // The deps test puts the probe in a directory that does not exist yet.
  fs::create_directories(probe.parent_path());
  fs::copy_file(LOCATE_PROBE_PATH, probe);
  HookCommand command;
  command.program = probe.string();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An entry has the form NAME=value, so the text before the first '=' is the name to remove for
    // the child.
    const std::string text(*entry);
    if (text.starts_with("TESTRUN_BIN_"))
      command.remove_env(text.substr(0, text.find('=')));
  }
  // The expected report ends with the note about setting this variable, so an inherited value must
  // not reach the probe.
  command.remove_env("TESTRUN_BACKTRACE");
  // Set after the removals, because for one name the later change wins.
  for (const auto& [name, value] : settings)
    command.set_env(name, value);
  auto result = testrun::run_hook_command(command);
  EXPECT_TRUE(result.ok());
  return std::move(result.value());
}

// The abort report names a thread id and the locating code's own position, which vary.
std::string normalised_report(const std::string& report) {
  // A report that does not match comes back unchanged and so fails the exact comparison. For
  // example, "(4711)" becomes "(TID)" and ":88:5:" becomes ":LINE:COL:".
  return std::regex_replace(
      report,
      std::regex(
          R"(^\nthread '<unnamed>' \(\d+\) panicked at tests/sibling_locator\.cpp:\d+:\d+:\n)"),
      "\nthread '<unnamed>' (TID) panicked at tests/sibling_locator.cpp:LINE:COL:\n");
}

class LocateSiblingTest : public ::testing::Test {
 protected:
  testrun::TempHome dir = std::move(testrun::TempHome::create().value());
  fs::path root = dir.path();
};

TEST_F(LocateSiblingTest, MissingSettingWithoutOtherProgramsSuggestsAnIntegrationTest) {
  const auto outcome = run_probe(root / "probe", {});
  const std::string message =
      "`TESTRUN_BIN_vesk` is unset\n"
      "help: if this is running within a unit test, move it to an integration test to gain "
      "access to `TESTRUN_BIN_vesk`";
  EXPECT_EQ(outcome.status.render(), "ExitStatus(ExitStatus(3))");
  EXPECT_EQ(outcome.stdout_text(), message);
  EXPECT_EQ(normalised_report(std::string(outcome.stderr_text())),
            "\nthread '<unnamed>' (TID) panicked at tests/sibling_locator.cpp:LINE:COL:\n" +
                message +
                "\nnote: run with `TESTRUN_BACKTRACE=1` environment variable to display a "
                "backtrace\n");
}

TEST_F(LocateSiblingTest, MissingSettingListsTheOtherProgramsInEnvironmentOrder) {
  // Given in reverse alphabetical order, so a sorted list would fail the test.
  const auto outcome =
      run_probe(root / "probe", {{"TESTRUN_BIN_zeta", "/z"}, {"TESTRUN_BIN_alpha", "/a"}});
  EXPECT_EQ(outcome.status.render(), "ExitStatus(ExitStatus(3))");
  EXPECT_EQ(outcome.stdout_text(),
            "`TESTRUN_BIN_vesk` is unset\nhelp: available binary names are \"zeta\", \"alpha\"");
}

TEST_F(LocateSiblingTest, FindsTheSiblingBesideTheExecutable) {
  // An empty file is enough for the lookup to succeed; it needs neither contents nor execute
  // permission.
  std::ofstream(root / "vesk") << "";
  const auto outcome = run_probe(root / "probe", {});
  EXPECT_EQ(outcome.status.render(), "ExitStatus(ExitStatus(0))");
  EXPECT_EQ(outcome.stdout_text(), (root / "vesk").string());
}

TEST_F(LocateSiblingTest, LooksOneLevelUpFromADepsDirectory) {
  std::ofstream(root / "vesk") << "";
  const auto outcome = run_probe(root / "deps" / "probe", {});
  EXPECT_EQ(outcome.stdout_text(), (root / "vesk").string());
}

TEST_F(LocateSiblingTest, SettingWinsWhateverItHolds) {
  std::ofstream(root / "vesk") << "";
  // A sibling exists as well, yet the setting comes back verbatim, though relative and naming no
  // file.
  const auto outcome = run_probe(root / "probe", {{"TESTRUN_BIN_vesk", "relative/not-there"}});
  EXPECT_EQ(outcome.status.render(), "ExitStatus(ExitStatus(0))");
  EXPECT_EQ(outcome.stdout_text(), "relative/not-there");
}

}  // namespace

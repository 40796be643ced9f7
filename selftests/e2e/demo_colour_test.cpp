// Colour in the demo suite's reports, through a fixture terminal description whose colour
// strings are visible text: "<N>" sets colour N (1 red, 2 green, 3 yellow), "</>" resets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/fixture_terminal.hpp"
#include "selftests/e2e/terminal_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

// Runs the demo suite with a throwaway terminal description and compares its whole output with
// expected text, so a misplaced or missing colour shows up as a plain string difference. The
// template adds the temporary terminfo directory to a parameterised GoogleTest base, and both
// suites derive from it. One suite runs table cases through `expect_whole_text`; the other runs
// the binary on a pseudo-terminal, where automatic colour can switch on. SetUp must have filled
// `dir_` before `terminal()` is called, since the child finds the description through that path.
template <class Base>
class WithFixtureTerminal : public Base {
 protected:
  void SetUp() override {
    // `mkdtemp` overwrites the six trailing X characters in place, so it needs this writable
    // string, and `dir_` may only be taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "e2e-terminfo-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    write_fixture_terminal(dir_, "e2eterm");
  }
  // GoogleTest calls this even after a fatal failure in SetUp, when `dir_` may still be empty.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // TERMINFO points the terminfo lookup at the temporary directory, and TERM names the entry that
  // SetUp wrote there.
  Settings terminal() const { return {{"TERM", "e2eterm"}, {"TERMINFO", dir_.string()}}; }

  std::filesystem::path dir_;
};

class DemoColour : public WithFixtureTerminal<::testing::TestWithParam<WholeTextCase>> {};

TEST_P(DemoColour, WritesExactly) {
  expect_whole_text(DEMO_SUITE_PATH, GetParam(), terminal());
}

// Three filters select four of the twelve demo tests: `ignored::with` matches both
// `ignored::with_message` and `ignored::without_message`.
const std::vector<std::string> FOUR_OUTCOMES{"--test-threads=1", "basics::passes", "basics::fails",
                                             "ignored::with"};

// Takes `args` by value, so the caller's list stays as it was; `more` goes after it, which puts
// options ahead of filters.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The closing part shared by the pretty and terse cases. The summary numbers are passed, failed,
// ignored and filtered out: 1 + 1 + 2 + 8 covers all twelve tests. Only the word FAILED in the
// summary is coloured.
const std::string FAILURES_OF_FOUR_OUTCOMES = "\nfailures:\n\n" + fails_by_aborting_block(true) +
                                              "\nfailures:\n    basics::fails_by_aborting\n" +
                                              summary("<1>FAILED</>", 1, 1, 2, 8);

// Expected wherever colour must stay off, on a pipe as well as on a terminal; one test runs and
// the other eleven are filtered out.
const std::string PLAIN_PASS =
    "\nrunning 1 test\ntest basics::passes ... ok\n" + summary("ok", 1, 0, 0, 11);

// Results follow registry order, not filter order, so `basics::fails_by_aborting` comes first
// although `basics::passes` is named first. The terse form gives a failure a line of its own and
// shows the others as single characters. The listing and JSON cases ask for `--color=always` and
// still expect no colour strings.
INSTANTIATE_TEST_SUITE_P(
    Demo, DemoColour,
    ::testing::Values(
        WholeTextCase{"pretty_always",
                      with({"--color=always"}, FOUR_OUTCOMES),
                      {},
                      "\nrunning 4 tests\n"
                      "test basics::fails_by_aborting ... <1>FAILED</>\n"
                      "test basics::passes ... <2>ok</>\n"
                      "test ignored::with_message ... <3>ignored, needs a network</>\n"
                      "test ignored::without_message ... <3>ignored</>\n" +
                          FAILURES_OF_FOUR_OUTCOMES,
                      "",
                      101},
        WholeTextCase{"terse_always",
                      with({"--color=always", "-q"}, FOUR_OUTCOMES),
                      {},
                      "\nrunning 4 tests\n"
                      "basics::fails_by_aborting --- <1>FAILED</>\n"
                      "<2>.</><3>i</><3>i</>" +
                          FAILURES_OF_FOUR_OUTCOMES,
                      "",
                      101},
        // A unit test far below its warn time keeps a plain time; integration tests past
        // their warn or critical time get yellow or red.
        WholeTextCase{"test_times",
                      {Z, "--report-time", "--color=always", "--test-threads=1", "basics::passes",
                       "timing::slower"},
                      UNLOCKED,
                      "\nrunning 3 tests\n"
                      "test basics::passes ... <2>ok</> <#.###s>\n"
                      "test timing::slower_than_critical ... <2>ok</><1> <#.###s></>\n"
                      "test timing::slower_than_warn ... <2>ok</><3> <#.###s></>\n" +
                          summary("<2>ok</>", 3, 0, 0, 9),
                      "",
                      0},
        WholeTextCase{
            "auto_is_off_on_a_pipe", {"--test-threads=1", "basics::passes"}, {}, PLAIN_PASS, "", 0},
        WholeTextCase{"never",
                      {"--color=never", "--test-threads=1", "basics::passes"},
                      {},
                      PLAIN_PASS,
                      "",
                      0},
        WholeTextCase{"listing_never_coloured",
                      {"--list", "--color=always", "basics::passes"},
                      {},
                      "basics::passes: test\n\n1 test, 0 benchmarks\n",
                      "",
                      0},
        WholeTextCase{
            "json_never_coloured",
            {Z, "--format=json", "--color=always", "basics::passes"},
            UNLOCKED,
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"basics::passes\" }\n"
            "{ \"type\": \"test\", \"name\": \"basics::passes\", \"event\": \"ok\" }\n"
            "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 1, \"failed\": 0, "
            "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 11, \"exec_time\": # }\n",
            "",
            0,
            Shape::JsonLines}),
    CaseName());

// Automatic colour on a real terminal, and a non-empty NO_COLOR turning it off.
struct TerminalCase {
  std::string name;
  std::vector<std::string> args;
  // Added to the TERM and TERMINFO settings of the fixture.
  Settings settings;
  bool coloured;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const TerminalCase& c, std::ostream* os) {
  *os << c.name;
}

class DemoColourOnTerminal : public WithFixtureTerminal<::testing::TestWithParam<TerminalCase>> {};

TEST_P(DemoColourOnTerminal, ColoursOnlyWhenAllowed) {
  Settings settings = terminal();
  settings.insert(GetParam().settings.begin(), GetParam().settings.end());
  const std::optional<SuiteRun> run = run_suite_on_terminal(
      DEMO_SUITE_PATH, with(GetParam().args, {"--test-threads=1", "basics::passes"}), settings);
  // An empty result means no pseudo-terminal could be had, which is no fault of the suite, so the
  // case is skipped rather than failed.
  if (!run)
    GTEST_SKIP() << "no pseudo-terminals here";
  // Exactly two texts are possible, and they differ only in the colour strings around the two `ok`
  // words.
  EXPECT_EQ(run->out, GetParam().coloured ? "\nrunning 1 test\ntest basics::passes ... <2>ok</>\n" +
                                                summary("<2>ok</>", 1, 0, 0, 11)
                                          : PLAIN_PASS);
  EXPECT_EQ(run->status, 0);
}

// NO_COLOR counts by being non-empty: `1` and `yes` both turn automatic colour off, while an empty
// value leaves it on. An explicit `--color=always` overrides it, but `--color=auto` does not.
INSTANTIATE_TEST_SUITE_P(
    Demo, DemoColourOnTerminal,
    ::testing::Values(
        TerminalCase{"auto", {}, {}, true},
        TerminalCase{"auto_reused_threads", {}, {{"TESTRUN_REUSE_THREADS", "1"}}, true},
        TerminalCase{"no_color", {}, {{"NO_COLOR", "1"}}, false},
        TerminalCase{"no_color_with_explicit_auto", {"--color=auto"}, {{"NO_COLOR", "yes"}}, false},
        TerminalCase{"empty_no_color_is_unset", {}, {{"NO_COLOR", ""}}, true},
        TerminalCase{"always_wins_over_no_color", {"--color=always"}, {{"NO_COLOR", "1"}}, true}),
    CaseName());

}  // namespace
}  // namespace e2e

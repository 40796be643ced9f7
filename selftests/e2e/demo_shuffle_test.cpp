// Shuffled runs can be repeated: the same seed gives the same order, and the seed a random
// shuffle prints gives that run's order back.
#include <gtest/gtest.h>

#include <regex>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

// Runs the demo suite shuffled, reads the seed from the opening line of its output, and checks
// that a run given that seed writes the same text. One test fixes the seed itself; the
// parameterised one lets the runner choose it, through a flag or a setting, and feeds the printed
// seed back.
const Settings UNLOCKED{{"TESTRUN_EXPERIMENTAL", "1"}};
// Every test that ends at once; one thread shows the start order in the lead-ins.
const std::vector<std::string> QUICK_TESTS{"--test-threads=1", "basics", "expected", "ignored",
                                           "threads"};

// Works on its own copy of the arguments, so QUICK_TESTS stays unchanged for the next caller.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Gives an empty string when the opening line is missing, names no seed or counts other than 9
// tests.
std::string seed_printed_by(const std::string& out) {
  static const std::regex opening("^\nrunning 9 tests \\(shuffle seed: ([0-9]+)\\)\n");
  std::smatch match;
  return std::regex_search(out, match, opening) ? match[1].str() : "";
}

TEST(DemoShuffle, SameSeedGivesTheSameRun) {
  const auto args = with({"-Zunstable-options", "--shuffle-seed", "42"}, QUICK_TESTS);
  const SuiteRun first = run_suite_binary(DEMO_SUITE_PATH, args, UNLOCKED);
  const SuiteRun second = run_suite_binary(DEMO_SUITE_PATH, args, UNLOCKED);
  EXPECT_EQ(seed_printed_by(first.out), "42");
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(second.err, "");
  // The filters take in tests that fail, such as basics::fails_by_aborting, so 101 is the expected
  // end.
  EXPECT_EQ(first.status, 101);
  EXPECT_EQ(second.status, 101);
}

struct RandomShuffle {
  std::string name;
  std::vector<std::string> args;
  Settings settings;
};

void PrintTo(const RandomShuffle& c, std::ostream* os) {
  *os << c.name;
}

class DemoRandomShuffle : public ::testing::TestWithParam<RandomShuffle> {};

TEST_P(DemoRandomShuffle, PrintedSeedReproducesTheOrder) {
  const RandomShuffle& c = GetParam();
  const SuiteRun shuffled = run_suite_binary(DEMO_SUITE_PATH, c.args, c.settings);
  const std::string seed = seed_printed_by(shuffled.out);
  ASSERT_NE(seed, "") << shuffled.out;

  // Passes UNLOCKED, not c.settings, so that in the `setting` case TESTRUN_SHUFFLE is absent and
  // the order comes from the seed alone.
  const SuiteRun repeated = run_suite_binary(
      DEMO_SUITE_PATH, with({"-Zunstable-options", "--shuffle-seed", seed}, QUICK_TESTS), UNLOCKED);
  // Equal output covers the opening line too, so the repeated run must also print the same seed.
  EXPECT_EQ(repeated.out, shuffled.out);
  EXPECT_EQ(repeated.err, shuffled.err);
  EXPECT_EQ(shuffled.err, "");
  EXPECT_EQ(shuffled.status, 101);
  EXPECT_EQ(repeated.status, 101);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoRandomShuffle,
    ::testing::Values(RandomShuffle{"flag", with({"-Zunstable-options", "--shuffle"}, QUICK_TESTS),
                                    UNLOCKED},
                      RandomShuffle{"setting",
                                    with({"-Zunstable-options"}, QUICK_TESTS),
                                    {{"TESTRUN_EXPERIMENTAL", "1"}, {"TESTRUN_SHUFFLE", "1"}}}),
    CaseName());

}  // namespace
}  // namespace e2e

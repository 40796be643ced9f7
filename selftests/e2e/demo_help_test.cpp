// The help screen ends the process at once with status 0, before any validation.
#include <gtest/gtest.h>

#include "selftests/e2e/suite_run.hpp"
#include "selftests/support/golden_file.hpp"

namespace e2e {
namespace {

// The golden help screen is that of a program called "./suite".
std::string help_for(const std::string& program) {
  std::string text = selftest::read_golden("help.txt");
  const std::string usage = "Usage: ./suite ";
  EXPECT_TRUE(text.starts_with(usage));
  return "Usage: " + program + " " + text.substr(usage.size());
}

class DemoHelp : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(DemoHelp, PrintsTheHelpScreen) {
  const SuiteRun run = run_suite_binary(DEMO_SUITE_PATH, GetParam());
  EXPECT_EQ(run.out, help_for(DEMO_SUITE_PATH));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoHelp,
                         ::testing::Values(std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"-h", "--list"},
                                           std::vector<std::string>{"--help", "--format=xml"}));

}  // namespace
}  // namespace e2e

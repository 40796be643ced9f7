#include "runner/options/thread_count.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "abort_output.hpp"
#include "runner/options/setting_names.hpp"

namespace testrun {
namespace {

const std::string THREADS(THREADS_SETTING);

TEST(EffectiveThreadCount, OptionWinsOverTheSetting) {
  RunOptions options;
  options.test_threads = 3;
  EXPECT_EQ(effective_thread_count(options, Environment::fixed({{THREADS, "bad"}})), 3u);
}

TEST(EffectiveThreadCount, SettingGivesTheCountByTheNumberRules) {
  EXPECT_EQ(effective_thread_count({}, Environment::fixed({{THREADS, "5"}})), 5u);
  EXPECT_EQ(effective_thread_count({}, Environment::fixed({{THREADS, "+012"}})), 12u);
}

TEST(EffectiveThreadCount, WithoutOptionOrSettingUsesTheProcessorCount) {
  const unsigned reported = std::thread::hardware_concurrency();
  const std::size_t expected = reported > 0 ? reported : 1;
  EXPECT_EQ(effective_thread_count({}, Environment::fixed({})), expected);
  // Not valid UTF-8: as if absent.
  EXPECT_EQ(effective_thread_count({}, Environment::fixed({{THREADS, "\xFF"}})), expected);
}

class BadThreadSetting : public testing::TestWithParam<std::string> {};

TEST_P(BadThreadSetting, AbortsTheRunnersThread) {
  const Environment env = Environment::fixed({{THREADS, GetParam()}});
  EXPECT_EXIT(
      {
        ::unsetenv("TESTRUN_BACKTRACE");
        effective_thread_count({}, env);
        std::exit(0);
      },
      testing::ExitedWithCode(101),
      selftest::IsMainThreadAbort(
          "runner/options/thread_count.cpp",
          "TESTRUN_THREADS is `" + GetParam() + "`, should be a positive integer."));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadThreadSetting,
                         testing::Values("0", "+0", "", "-2", "four", "99999999999999999999"));

}  // namespace
}  // namespace testrun

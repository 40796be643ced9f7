/*
 * Checks the order in which effective_thread_count looks for a count: the run option first, then
 * the setting, then the processor count. Tests that need a setting wrap one value in a fixed
 * environment, so the machine's own variables don't reach them. Good counts pass through a helper
 * that reports an unexpected error, while the parameterised test inspects the error itself.
 */
#include "runner/options/thread_count.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

namespace testrun {
namespace {

const std::string THREADS(THREADS_SETTING);

SettingsSnapshot with_threads(const std::string& value) {
  return SettingsSnapshot::read(Environment::fixed({{THREADS, value}}));
}

// Gives 0 after an unexpected error, a count no test here expects, so value() is only reached on
// success.
std::size_t count_of(const RunOptions& options, const SettingsSnapshot& settings) {
  const auto count = effective_thread_count(options, settings);
  EXPECT_TRUE(count.ok()) << count.error().message;
  return count.ok() ? count.value() : 0;
}

TEST(EffectiveThreadCount, OptionWinsOverTheSetting) {
  RunOptions options;
  options.test_threads = 3;
  // "bad" is no number, so this also shows that a malformed setting does no harm once the option
  // is set.
  EXPECT_EQ(count_of(options, with_threads("bad")), 3u);
}

TEST(EffectiveThreadCount, SettingGivesTheCountByTheNumberRules) {
  EXPECT_EQ(count_of({}, with_threads("5")), 5u);
  EXPECT_EQ(count_of({}, with_threads("+012")), 12u);
}

TEST(EffectiveThreadCount, WithoutOptionOrSettingUsesTheProcessorCount) {
  const unsigned reported = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is not known; one thread is then expected.
  const std::size_t expected = reported > 0 ? reported : 1;
  EXPECT_EQ(count_of({}, SettingsSnapshot{}), expected);
  // Not valid UTF-8: as if absent.
  EXPECT_EQ(count_of({}, with_threads("\xFF")), expected);
}

class BadThreadSetting : public testing::TestWithParam<std::string> {};

TEST_P(BadThreadSetting, IsTheErrorWithWhereItWasFound) {
  const auto count = effective_thread_count({}, with_threads(GetParam()));
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error().message,
            "TESTRUN_THREADS is `" + GetParam() + "`, should be a positive integer.");
  EXPECT_EQ(std::string(count.error().site.file_name()), "runner/options/thread_count.cpp");
}

// The last value has twenty digits and is beyond 64 bits, so overflow must be reported like any
// other bad text.
INSTANTIATE_TEST_SUITE_P(Cases, BadThreadSetting,
                         testing::Values("0", "+0", "", "-2", "four", "99999999999999999999"));

}  // namespace
}  // namespace testrun

/*
 * Checks how environment values become the supervision switch, the kill limit, the restart limit
 * and the launcher timeout, and how far before a timeout the stop is placed. Values are passed in
 * through a fixed map, not the environment of the test process. A malformed number gives an error
 * that quotes the value, while one that is too large is cut down to a maximum. The tests assert
 * ok() before they read a value or an error in the loops, so a wrong outcome ends the test there.
 */
#include "runner/options/supervision_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace testrun {
namespace {

SettingsSnapshot with(const std::map<std::string, std::string, std::less<>>& values) {
  return SettingsSnapshot::read(Environment::fixed(values));
}

TEST(SupervisionSettings, SupervisedWithoutLimitByDefault) {
  const auto settings = supervision_settings(SettingsSnapshot{});
  ASSERT_TRUE(settings.ok());
  EXPECT_TRUE(settings.value().supervised);
  EXPECT_FALSE(settings.value().kill_after);
  EXPECT_EQ(settings.value().max_restarts, 100u);
}

TEST(SupervisionSettings, AnyValueButZeroTurnsSupervisionOff) {
  const std::string name(NO_SUPERVISION_SETTING);
  // The setting switches supervision off, so "0" keeps it on and even an empty value turns it off.
  // "\xFF" is not valid UTF-8 and counts as absent, which leaves the default, on.
  for (const auto& [value, supervised] : std::map<std::string, bool>{
           {"0", true}, {"1", false}, {"", false}, {"no", false}, {"\xFF", true}}) {
    const auto settings = supervision_settings(with({{name, value}}));
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings.value().supervised, supervised) << value;
  }
}

TEST(SupervisionSettings, KillAfterIsWholeSecondsByTheNumberRules) {
  const std::string name(KILL_AFTER_SETTING);
  // A plus sign and leading zeros are accepted, and "0090" is decimal 90, not octal. 99999999999
  // is cut to 366 days, which is 31,622,400 seconds.
  for (const auto& [value, seconds] : std::map<std::string, long>{
           {"1", 1}, {"+30", 30}, {"0090", 90}, {"99999999999", 366L * 24 * 3600}}) {
    const auto settings = supervision_settings(with({{name, value}}));
    ASSERT_TRUE(settings.ok()) << value;
    EXPECT_EQ(settings.value().kill_after, std::chrono::seconds(seconds)) << value;
  }
  // An empty value is an error here, not the same as an unset variable. Units, fractions and
  // leading spaces are refused, and so is zero.
  for (const std::string value : {"0", "", "-1", "1.5", "5s", " 5"}) {
    const auto settings = supervision_settings(with({{name, value}}));
    ASSERT_FALSE(settings.ok()) << value;
    EXPECT_EQ(settings.error().message,
              "TESTRUN_KILL_AFTER is `" + value + "`, should be a positive number of seconds.");
  }
}

TEST(SupervisionSettings, MaxRestartsIsACountFromZero) {
  const std::string name(MAX_RESTARTS_SETTING);
  // Unlike the time limits, zero is valid here. The upper bound is 1,000,000, so 99999999999 gives
  // that count and no error.
  for (const auto& [value, count] : std::map<std::string, std::size_t>{
           {"0", 0}, {"1", 1}, {"250", 250}, {"99999999999", 1'000'000}}) {
    const auto settings = supervision_settings(with({{name, value}}));
    ASSERT_TRUE(settings.ok()) << value;
    EXPECT_EQ(settings.value().max_restarts, count) << value;
  }
  for (const std::string value : {"", "-1", "many", "1e3"}) {
    const auto settings = supervision_settings(with({{name, value}}));
    ASSERT_FALSE(settings.ok()) << value;
    EXPECT_EQ(settings.error().message,
              "TESTRUN_MAX_RESTARTS is `" + value + "`, should be a number of test processes.");
  }
}

TEST(SupervisionSettings, LauncherTimeoutIsWholeSecondsLikeTheKillLimit) {
  const std::string name(TEST_TIMEOUT_SETTING);
  // Without the variable there is no launcher timeout at all.
  EXPECT_FALSE(supervision_settings(SettingsSnapshot{}).value().launcher_timeout);
  for (const auto& [value, seconds] :
       std::map<std::string, long>{{"1", 1}, {"300", 300}, {"99999999999", 366L * 24 * 3600}}) {
    const auto settings = supervision_settings(with({{name, value}}));
    ASSERT_TRUE(settings.ok()) << value;
    EXPECT_EQ(settings.value().launcher_timeout, std::chrono::seconds(seconds)) << value;
  }
  for (const std::string value : {"0", "", "-1", "1.5", "60s"}) {
    const auto settings = supervision_settings(with({{name, value}}));
    ASSERT_FALSE(settings.ok()) << value;
    EXPECT_EQ(settings.error().message,
              "TEST_TIMEOUT is `" + value + "`, should be a positive number of seconds.");
  }
}

// 5% of the timeout earlier, at most 5 s: short timeouts keep most of their time, long
// ones lose 5 s.
TEST(SupervisionSettings, StopComesShortlyBeforeTheTimeout) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // For 60 s, 5% is 3 s, which leaves 57,000 ms. At 100 s the share reaches exactly 5 s; at 101 s
  // it would be 5.05 s, so the cap applies and 96,000 ms remain. Milliseconds are needed because a
  // timeout of 1 s gives up only 50 ms.
  for (const auto& [timeout, stop] : std::map<long, long>{{1, 950},
                                                          {2, 1900},
                                                          {60, 57'000},
                                                          {100, 95'000},
                                                          {101, 96'000},
                                                          {300, 295'000},
                                                          {3600, 3'595'000}}) {
    EXPECT_EQ(stop_before_timeout(seconds(timeout)), milliseconds(stop)) << timeout;
  }
}

}  // namespace
}  // namespace testrun

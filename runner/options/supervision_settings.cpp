/*
 * Turns the supervision settings from optional text into typed values, and works out how early a
 * run must stop ahead of a launcher's timeout. Parsing starts from the defaults of the result and
 * overwrites one for each setting present. The first malformed setting ends it with a message that
 * names the setting and quotes its value.
 */
#include "runner/options/supervision_settings.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "runner/core/decimal_number.hpp"

namespace testrun {

namespace {

// Whole seconds, positive; beyond a year a limit changes nothing, and far larger counts
// would overflow the clock's arithmetic.
Expected<std::chrono::seconds, SettingError> positive_seconds(std::string_view name,
                                                              const std::string& setting) {
  const auto number = parse_decimal_u64(setting);
  // Zero parses as a number, so it needs its own check to reach the same error.
  if (!number || number.value() == 0) {
    std::string message(name);
    message += " is `" + setting + "`, should be a positive number of seconds.";
    return Unexpected(SettingError(message));
  }
  // 31,622,400 s: a setting of 99999999 is cut to this, not refused.
  constexpr std::uint64_t LONGEST = 366ull * 24 * 3600;
  return std::chrono::seconds(std::min(number.value(), LONGEST));
}

}  // namespace

std::chrono::milliseconds stop_before_timeout(std::chrono::seconds timeout) {
  const std::chrono::milliseconds whole = timeout;
  // The twentieth reaches 5 s at a timeout of 100 s: 60 s gives 57 s, 300 s gives 295 s.
  // Milliseconds keep the fraction of short ones, so 1 s gives 950 ms.
  return whole - std::min<std::chrono::milliseconds>(whole / 20, std::chrono::seconds(5));
}

Expected<SupervisionSettings, SettingError> supervision_settings(const SettingsSnapshot& settings) {
  SupervisionSettings result;
  // Any text but "0" turns supervision off, the empty string included.
  result.supervised = !settings.no_supervision || *settings.no_supervision == "0";
  if (const std::optional<std::string>& setting = settings.kill_after) {
    const auto seconds = positive_seconds(KILL_AFTER_SETTING, *setting);
    if (!seconds)
      return Unexpected(seconds.error());
    result.kill_after = seconds.value();
  }
  if (const std::optional<std::string>& setting = settings.max_restarts) {
    const auto number = parse_decimal_u64(*setting);
    // Zero passes here, unlike in the settings that count seconds.
    if (!number) {
      std::string message(MAX_RESTARTS_SETTING);
      message += " is `" + *setting + "`, should be a number of test processes.";
      return Unexpected(SettingError(message));
    }
    // More than this many restarts would take longer than anyone waits.
    constexpr std::uint64_t MOST = 1'000'000;
    result.max_restarts = static_cast<std::size_t>(std::min(number.value(), MOST));
  }
  if (const std::optional<std::string>& setting = settings.test_timeout) {
    const auto seconds = positive_seconds(TEST_TIMEOUT_SETTING, *setting);
    if (!seconds)
      return Unexpected(seconds.error());
    result.launcher_timeout = seconds.value();
  }
  return result;
}

}  // namespace testrun

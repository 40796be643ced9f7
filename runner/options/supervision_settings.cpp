#include "runner/options/supervision_settings.hpp"

#include <algorithm>
#include <string>

#include "runner/core/decimal_number.hpp"

namespace testrun {

Expected<SupervisionSettings, SettingError> supervision_settings(const SettingsSnapshot& settings) {
  SupervisionSettings result;
  result.supervised = !settings.no_supervision || *settings.no_supervision == "0";
  if (const std::optional<std::string>& setting = settings.kill_after) {
    const auto number = parse_decimal_u64(*setting);
    if (!number || number.value() == 0) {
      std::string message(KILL_AFTER_SETTING);
      message += " is `" + *setting + "`, should be a positive number of seconds.";
      return Unexpected(SettingError(message));
    }
    // Beyond a year a limit changes nothing, and far larger counts would overflow the
    // clock's arithmetic.
    constexpr std::uint64_t LONGEST = 366ull * 24 * 3600;
    result.kill_after = std::chrono::seconds(std::min(number.value(), LONGEST));
  }
  if (const std::optional<std::string>& setting = settings.max_restarts) {
    const auto number = parse_decimal_u64(*setting);
    if (!number) {
      std::string message(MAX_RESTARTS_SETTING);
      message += " is `" + *setting + "`, should be a number of test processes.";
      return Unexpected(SettingError(message));
    }
    // More than this many restarts would take longer than anyone waits.
    constexpr std::uint64_t MOST = 1'000'000;
    result.max_restarts = static_cast<std::size_t>(std::min(number.value(), MOST));
  }
  return result;
}

}  // namespace testrun

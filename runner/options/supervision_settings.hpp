#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "runner/core/expected.hpp"
#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// Whether a run's tests run in a test process watched by a supervising one, and after how
// long a single test gets that process killed (none: no limit).
struct SupervisionSettings {
  bool supervised = true;
  std::optional<std::chrono::seconds> kill_after;
  // Fresh test processes a run may start after deaths.
  std::size_t max_restarts = DEFAULT_MAX_RESTARTS;
  static constexpr std::size_t DEFAULT_MAX_RESTARTS = 100;
  // When a test launcher kills the whole run (TEST_TIMEOUT).
  std::optional<std::chrono::seconds> launcher_timeout;
};

// How long after its start a supervised run stops its test process when a test launcher
// kills the run after `timeout`: 5% of it earlier, at most 5 s, so that the report is
// completed before the launcher keeps nothing.
std::chrono::milliseconds stop_before_timeout(std::chrono::seconds timeout);

// From the no-supervision, kill-after, restart and launcher timeout settings. A kill-after
// or timeout value that is not a positive number of seconds, or a restart count that is
// not a number, is the error.
Expected<SupervisionSettings, SettingError> supervision_settings(const SettingsSnapshot& settings);

}  // namespace testrun

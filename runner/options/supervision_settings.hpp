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
};

// From the no-supervision, kill-after and restart settings. A kill-after value that is not
// a positive number of seconds, or a restart count that is not a number, is the error.
Expected<SupervisionSettings, SettingError> supervision_settings(const SettingsSnapshot& settings);

}  // namespace testrun

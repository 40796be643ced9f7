#pragma once

#include <chrono>
#include <optional>

#include "runner/core/expected.hpp"
#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// Whether a run's tests run in a test process watched by a supervising one, and after how
// long a single test gets that process killed (none: no limit).
struct SupervisionSettings {
  bool supervised = true;
  std::optional<std::chrono::seconds> kill_after;
};

// From the no-supervision and kill-after settings. A kill-after value that is not a
// positive number of seconds is the error.
Expected<SupervisionSettings, SettingError> supervision_settings(const SettingsSnapshot& settings);

}  // namespace testrun

#pragma once

#include <optional>

#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// Touches the file named by the shard status setting, creating it if missing, so that a
// test launcher knows the suite understands sharding. Nothing to do when the setting is
// absent; a file that cannot be created or touched is the error.
std::optional<SettingError> touch_shard_status_file(const SettingsSnapshot& settings);

}  // namespace testrun

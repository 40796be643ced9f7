#pragma once

#include <optional>
#include <string>

#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// The file a test launcher asks a run to create before its first test and to remove once
// its report is finished, so that a run that ended early is known whatever its status.
// Creating it (when missing; its contents are kept) fails with a setting error naming the
// path and the system's reason. Nothing to do without a path.
std::optional<SettingError> create_premature_exit_file(const std::optional<std::string>& path);
void remove_premature_exit_file(const std::optional<std::string>& path);

}  // namespace testrun

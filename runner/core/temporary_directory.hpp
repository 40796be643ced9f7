#pragma once

#include <optional>
#include <string>

#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// The folder for temporary files: TEST_TMPDIR when it is set and not empty (a test
// launcher's folder, which it cleans), else TMPDIR likewise, else "/tmp".
std::string temporary_directory(const std::optional<std::string>& test_tmpdir,
                                const std::optional<std::string>& tmpdir);
std::string temporary_directory(const SettingsSnapshot& settings);

}  // namespace testrun

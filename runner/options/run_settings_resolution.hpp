#pragma once

#include "runner/core/expected.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// The settings only a run reads, added to its options: the thread count, reused worker
// threads, supervision, the kill limit, the restarts, a test launcher's timeout and its
// premature-exit file. The first malformed setting is the error, in that order.
Expected<RunOptions, SettingError> resolve_run_settings(RunOptions options,
                                                        const SettingsSnapshot& settings);

}  // namespace testrun

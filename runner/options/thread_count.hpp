#pragma once

#include <cstddef>

#include "runner/core/expected.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// How many tests may run at once (at least 1): --test-threads, else the thread-count
// setting, else the processor count. A thread-count setting that is not a positive number
// is the error.
Expected<std::size_t, SettingError> effective_thread_count(const RunOptions& options,
                                                           const SettingsSnapshot& settings);

}  // namespace testrun

#pragma once

#include <vector>

#include "runner/core/exit_status.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_settings.hpp"

namespace testrun {

// The process entry of a suite: reads the runner's settings (once, before anything else,
// into process_settings()) and the command line, then shows the help, lists, or runs and
// reports the registered tests. Returns 0 only when the process is to end successfully;
// every other ending (option error, malformed setting, I/O error, failed run) ends the
// process from inside with status 101.
int run_suite(int argc, char** argv, const std::vector<TestDescriptor>& registered,
              const RunSettings& settings = {});

// Ends the process for a setting the runner cannot use: an abort of the runner's thread
// at the place that found the problem (message and site on standard error, status 101).
[[noreturn]] void end_with_setting_error(const SettingError& error);

}  // namespace testrun

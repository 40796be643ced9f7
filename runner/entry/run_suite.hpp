#pragma once

#include <vector>

#include "runner/execution/run_settings.hpp"
#include "runner/core/test_descriptor.hpp"

namespace testrun {

inline constexpr int RUN_FAILED_EXIT_STATUS = 101;

// The process entry of a suite: reads the command line and the runner's settings, then
// shows the help, lists, or runs and reports the registered tests. Returns 0 only when
// the process is to end successfully; every other ending (option error, I/O error,
// failed run) ends the process from inside with status 101.
int run_suite(int argc, char** argv, const std::vector<TestDescriptor>& registered,
              const RunSettings& settings = {});

}  // namespace testrun

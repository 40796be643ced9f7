#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/environment.hpp"

namespace testrun {

// Set by the build system when built programs must run through a wrapper (an emulator or
// a debugger): its command line, split at single spaces.
inline constexpr std::string_view TARGET_RUNNER_SETTING = "TESTRUN_TARGET_RUNNER";

// The wrapper's pieces, split at every single space (empty pieces kept), or nothing when
// the setting is absent or not valid text.
std::optional<std::vector<std::string>> target_runner(const Environment& env);

}  // namespace testrun

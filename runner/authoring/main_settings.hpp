#pragma once

#include "runner/execution/run_settings.hpp"

namespace testrun {

// The settings testrun::main runs its suite with: the C++ conventions. A file of the suite
// may change them before main starts, from a static initialiser:
//   static const bool frame_conventions =
//       (testrun::main_run_settings().conventions = testrun::Conventions::Frame, true);
RunSettings& main_run_settings();

}  // namespace testrun

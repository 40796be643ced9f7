#pragma once

#include <chrono>

#include "runner/core/time_limits.hpp"

namespace testrun {

// Settings of the run loop that a suite does not normally change.
struct RunSettings {
  // When a still-running test gets its long-running notice (multi-thread runs only), and
  // the time the notice names. Only tests and demonstrations shorten the wait.
  std::chrono::steady_clock::duration long_running_notice =
      std::chrono::seconds(LONG_RUNNING_NOTICE_SECONDS);
};

}  // namespace testrun

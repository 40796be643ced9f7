#pragma once

#include <chrono>

#include "runner/core/conventions.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/core/time_limits.hpp"

namespace testrun {

// Settings of the run loop that a suite does not normally change.
struct RunSettings {
  // When a still-running test gets its long-running notice (multi-thread runs only), and
  // the time the notice names. Only tests and demonstrations shorten the wait.
  std::chrono::steady_clock::duration long_running_notice =
      std::chrono::seconds(LONG_RUNNING_NOTICE_SECONDS);
  // Each worker thread runs one test after another instead of each test getting a fresh
  // thread; the reports are the same.
  bool reuse_threads = false;
  // The conventions the run follows. testrun::main's suites follow the C++ ones.
  Conventions conventions = Conventions::Frame;
};

// Whether the settings ask for reused worker threads: any value but "0".
inline bool reuse_threads_wanted(const SettingsSnapshot& settings) {
  return settings.reuse_threads && *settings.reuse_threads != "0";
}

}  // namespace testrun

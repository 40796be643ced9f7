#pragma once

#include <chrono>

namespace testrun {

// Durations are whole nanoseconds (seconds plus nanoseconds).
using Duration = std::chrono::nanoseconds;

// Seconds as a double: whole seconds plus nanoseconds / 10^9.
inline double duration_seconds(Duration d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = d - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

}  // namespace testrun

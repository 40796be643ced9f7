#pragma once

#include <string>

#include "runner/core/duration.hpp"

namespace testrun {

// The shortest decimal text that reads back as the same double, in plain positional
// notation and without a fraction part when whole: 2, 0.5, 0.000000007.
std::string shortest_decimal_text(double value);

// A duration in seconds in the shortest form above (JSON and JUnit times).
std::string shortest_seconds_text(Duration time);

// A duration in seconds with a fixed number of decimals, correctly rounded, and "s".
std::string fixed_seconds_text(Duration time, int decimals);

// Three decimals: the time of one test in console reports and the log ("0.004s").
inline std::string test_time_text(Duration time) {
  return fixed_seconds_text(time, 3);
}

// Two decimals: the time of the whole suite ("1.07s").
inline std::string suite_time_text(Duration time) {
  return fixed_seconds_text(time, 2);
}

}  // namespace testrun

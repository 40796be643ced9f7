#pragma once

#include <string_view>

namespace testrun {

// Environment settings read by the runner while it resolves its options.

// Any value (even empty or "0") lets -Z be given.
inline constexpr std::string_view EXPERIMENTAL_SETTING = "TESTRUN_EXPERIMENTAL";
// Any value other than "0" turns output capture off.
inline constexpr std::string_view NOCAPTURE_SETTING = "TESTRUN_NOCAPTURE";
// Any value other than "0" shuffles the tests (experimental options only).
inline constexpr std::string_view SHUFFLE_SETTING = "TESTRUN_SHUFFLE";
// A decimal seed for the shuffled order (experimental options only).
inline constexpr std::string_view SHUFFLE_SEED_SETTING = "TESTRUN_SHUFFLE_SEED";
// A positive number of worker threads, used when --test-threads is not given.
inline constexpr std::string_view THREADS_SETTING = "TESTRUN_THREADS";
// "WARN_MS,CRITICAL_MS" time thresholds per test kind, read with --report-time or
// --ensure-time.
inline constexpr std::string_view TIME_UNIT_SETTING = "TESTRUN_TIME_UNIT";
inline constexpr std::string_view TIME_INTEGRATION_SETTING = "TESTRUN_TIME_INTEGRATION";
inline constexpr std::string_view TIME_DOC_SETTING = "TESTRUN_TIME_DOC";

}  // namespace testrun

/*
 * Holds a warn and a critical time for each kind of test, with the calls that load them and
 * compare a measured time with them. The loaded settings are a plain value passed to each later
 * call.
 */
#pragma once

#include <cstdint>

#include "runner/core/duration.hpp"
#include "runner/core/expected.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/core/test_descriptor.hpp"

namespace testrun {

inline constexpr std::uint64_t LONG_RUNNING_NOTICE_SECONDS = 60;

struct KindTimeLimits {
  // Limits read from a setting keep `warn` at or below `critical`; the type itself does not check
  // this.
  Duration warn{};
  Duration critical{};
  friend bool operator==(const KindTimeLimits&, const KindTimeLimits&) = default;
};

// TestKind::Unknown has no member here: `limits_for` derives its pair from
// LONG_RUNNING_NOTICE_SECONDS.
struct TimeLimitSettings {
  KindTimeLimits unit;
  KindTimeLimits integration;
  KindTimeLimits doc;
  bool enforce = false;
  friend bool operator==(const TimeLimitSettings&, const TimeLimitSettings&) = default;
};

// Reads the unit, integration and doc threshold settings in that order; the first
// malformed one is the error.
Expected<TimeLimitSettings, SettingError> load_time_limits(bool enforce,
                                                           const SettingsSnapshot& settings);

KindTimeLimits limits_for(const TimeLimitSettings& settings, TestKind kind);
bool reaches_warn(const TimeLimitSettings& settings, const TestDescriptor& test, Duration time);
bool reaches_critical(const TimeLimitSettings& settings, const TestDescriptor& test, Duration time);

}  // namespace testrun

#include "runner/core/time_limits.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runner/execution/abort.hpp"
#include "runner/core/decimal_number.hpp"
#include "runner/core/environment.hpp"
#include "runner/options/setting_names.hpp"

namespace testrun {
namespace {

using std::chrono::milliseconds;

// Whole milliseconds as a Duration. Values beyond what nanoseconds can hold (about 292
// years) saturate instead of wrapping round to a negative limit.
Duration from_millis(std::uint64_t millis) {
  constexpr auto max_millis =
      static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(Duration::max()).count());
  if (millis > max_millis) {
    return Duration::max();
  }
  return milliseconds(static_cast<milliseconds::rep>(millis));
}

std::uint64_t duration_part(std::string_view setting, std::string_view part) {
  const DecimalNumber number = parse_decimal_u64(part);
  if (!number.value) {
    std::string message = "Duration value in variable ";
    message += setting;
    message += " is expected to be a number, but got ";
    message += part;
    abort_test(message);
  }
  return *number.value;
}

KindTimeLimits read_kind_limits(const Environment& env, std::string_view setting,
                                KindTimeLimits defaults) {
  const std::optional<std::string> value = env.get(setting);
  if (!value) {
    return defaults;
  }
  const std::size_t comma = value->find(',');
  if (comma == std::string::npos) {
    std::string message = "Duration variable ";
    message += setting;
    message += " expected to have 2 numbers separated by comma, but got ";
    message += *value;
    abort_test(message);
  }
  const std::string_view text = *value;
  const std::uint64_t warn = duration_part(setting, text.substr(0, comma));
  const std::uint64_t critical = duration_part(setting, text.substr(comma + 1));
  if (warn > critical) {
    abort_test("Test execution warn time should be less or equal to the critical time");
  }
  return {from_millis(warn), from_millis(critical)};
}

}  // namespace

TimeLimitSettings load_time_limits(bool enforce, const Environment& env) {
  TimeLimitSettings settings;
  settings.unit = read_kind_limits(env, TIME_UNIT_SETTING, {milliseconds(50), milliseconds(100)});
  settings.integration =
      read_kind_limits(env, TIME_INTEGRATION_SETTING, {milliseconds(500), milliseconds(1000)});
  settings.doc = read_kind_limits(env, TIME_DOC_SETTING, {milliseconds(500), milliseconds(1000)});
  settings.enforce = enforce;
  return settings;
}

KindTimeLimits limits_for(const TimeLimitSettings& settings, TestKind kind) {
  switch (kind) {
    case TestKind::Unit:
      return settings.unit;
    case TestKind::Integration:
      return settings.integration;
    case TestKind::Doc:
      return settings.doc;
    case TestKind::Unknown:
      break;
  }
  const std::chrono::seconds notice(LONG_RUNNING_NOTICE_SECONDS);
  return {notice, 2 * notice};
}

bool reaches_warn(const TimeLimitSettings& settings, const TestDescriptor& test, Duration time) {
  return time >= limits_for(settings, test.kind).warn;
}

bool reaches_critical(const TimeLimitSettings& settings, const TestDescriptor& test,
                      Duration time) {
  return time >= limits_for(settings, test.kind).critical;
}

}  // namespace testrun

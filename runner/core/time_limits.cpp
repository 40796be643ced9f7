/*
 * Turns the optional time settings into a warn and a critical limit for each kind of test, and
 * holds measured times against them. `load_time_limits` hands each setting to `read_kind_limits`,
 * which splits it at the comma, has `duration_part` parse each half and `from_millis` convert the
 * numbers. An error is passed up unchanged and ends the load. Afterwards `limits_for` picks the
 * pair for a test's kind, and the two `reaches_` calls compare with it.
 */
#include "runner/core/time_limits.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/decimal_number.hpp"

namespace testrun {
namespace {

using std::chrono::milliseconds;

// Whole milliseconds as a Duration. Values beyond what nanoseconds can hold (about 292
// years) saturate instead of wrapping round to a negative limit.
Duration from_millis(std::uint64_t millis) {
  // The longest Duration rounded down to whole milliseconds, 9223372036854 for 64-bit nanoseconds;
  // that value itself still converts without overflow.
  constexpr auto max_millis =
      static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(Duration::max()).count());
  if (millis > max_millis) {
    return Duration::max();
  }
  return milliseconds(static_cast<milliseconds::rep>(millis));
}

Expected<std::uint64_t, SettingError> duration_part(std::string_view setting,
                                                    std::string_view part) {
  const auto number = parse_decimal_u64(part);
  if (!number) {
    std::string message = "Duration value in variable ";
    message += setting;
    message += " is expected to be a number, but got ";
    message += part;
    return Unexpected(SettingError(message));
  }
  return number.value();
}

Expected<KindTimeLimits, SettingError> read_kind_limits(const std::optional<std::string>& value,
                                                        std::string_view setting,
                                                        KindTimeLimits defaults) {
  // Only an unset value takes the defaults. An empty one is set, has no comma and so ends in the
  // error below.
  if (!value) {
    return defaults;
  }
  // Only the first comma splits: "50,100" gives "50" and "100", while "1,2,3" hands "2,3" to the
  // parser as its second part.
  const std::size_t comma = value->find(',');
  if (comma == std::string::npos) {
    std::string message = "Duration variable ";
    message += setting;
    message += " expected to have 2 numbers separated by comma, but got ";
    message += *value;
    return Unexpected(SettingError(message));
  }
  const std::string_view text = *value;
  const auto warn = duration_part(setting, text.substr(0, comma));
  if (!warn) {
    return Unexpected(warn.error());
  }
  const auto critical = duration_part(setting, text.substr(comma + 1));
  if (!critical) {
    return Unexpected(critical.error());
  }
  // Compares the raw numbers, before saturation could make two different ones equal. Equal limits
  // pass, so "100,100" reaches both at once.
  if (warn.value() > critical.value()) {
    return Unexpected(
        SettingError("Test execution warn time should be less or equal to the critical time"));
  }
  return KindTimeLimits{from_millis(warn.value()), from_millis(critical.value())};
}

}  // namespace

Expected<TimeLimitSettings, SettingError> load_time_limits(bool enforce,
                                                           const SettingsSnapshot& settings) {
  const auto unit = read_kind_limits(settings.time_unit, TIME_UNIT_SETTING,
                                     {milliseconds(50), milliseconds(100)});
  if (!unit) {
    return Unexpected(unit.error());
  }
  const auto integration = read_kind_limits(settings.time_integration, TIME_INTEGRATION_SETTING,
                                            {milliseconds(500), milliseconds(1000)});
  if (!integration) {
    return Unexpected(integration.error());
  }
  const auto doc = read_kind_limits(settings.time_doc, TIME_DOC_SETTING,
                                    {milliseconds(500), milliseconds(1000)});
  if (!doc) {
    return Unexpected(doc.error());
  }
  return TimeLimitSettings{unit.value(), integration.value(), doc.value(), enforce};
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
  // A test of unknown kind gets 60 and 120 seconds, whatever the settings say.
  const std::chrono::seconds notice(LONG_RUNNING_NOTICE_SECONDS);
  return {notice, 2 * notice};
}

// A time equal to the limit reaches it. Neither this nor `reaches_critical` looks at `enforce`;
// acting on that flag is left to the caller.
bool reaches_warn(const TimeLimitSettings& settings, const TestDescriptor& test, Duration time) {
  return time >= limits_for(settings, test.kind).warn;
}

bool reaches_critical(const TimeLimitSettings& settings, const TestDescriptor& test,
                      Duration time) {
  return time >= limits_for(settings, test.kind).critical;
}

}  // namespace testrun

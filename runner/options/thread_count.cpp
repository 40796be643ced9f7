/*
 * Takes the number of parallel tests from the first source that has one; later sources are not
 * looked at, so a malformed setting raises no error when the option is given.
 */
#include "runner/options/thread_count.hpp"

#include <optional>
#include <string>

#include "runner/core/decimal_number.hpp"
#include "runner/options/processor_count.hpp"

namespace testrun {

Expected<std::size_t, SettingError> effective_thread_count(const RunOptions& options,
                                                           const SettingsSnapshot& settings) {
  if (options.test_threads) {
    return *options.test_threads;
  }
  if (const std::optional<std::string>& setting = settings.threads) {
    const auto number = parse_decimal_u64(*setting);
    // Zero is a valid decimal but no usable thread count, hence the second check.
    if (!number || number.value() == 0) {
      std::string message(THREADS_SETTING);
      message += " is `" + *setting + "`, should be a positive integer.";
      return Unexpected(SettingError(message));
    }
    return static_cast<std::size_t>(number.value());
  }
  return processor_count();
}

}  // namespace testrun

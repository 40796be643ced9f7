#include "runner/options/thread_count.hpp"

#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "runner/core/decimal_number.hpp"

namespace testrun {
namespace {

std::size_t processor_count() {
  if (const unsigned count = std::thread::hardware_concurrency(); count > 0) {
    return count;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace

Expected<std::size_t, SettingError> effective_thread_count(const RunOptions& options,
                                                           const SettingsSnapshot& settings) {
  if (options.test_threads) {
    return *options.test_threads;
  }
  if (const std::optional<std::string>& setting = settings.threads) {
    const auto number = parse_decimal_u64(*setting);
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

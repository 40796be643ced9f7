#include "runner/options/run_settings_resolution.hpp"

#include <filesystem>
#include <system_error>

#include "runner/options/supervision_settings.hpp"
#include "runner/options/thread_count.hpp"

namespace testrun {

Expected<RunOptions, SettingError> resolve_run_settings(RunOptions options,
                                                        const SettingsSnapshot& settings) {
  const auto threads = effective_thread_count(options, settings);
  if (!threads)
    return Unexpected(threads.error());
  const auto supervision = supervision_settings(settings);
  if (!supervision)
    return Unexpected(supervision.error());
  options.threads = threads.value();
  // Any value but "0" asks for reused worker threads; the C++ conventions reuse them unless
  // the setting is "0" (their suites never rely on a fresh thread per test).
  if (options.conventions == Conventions::Cpp)
    options.reuse_threads = !(settings.reuse_threads && *settings.reuse_threads == "0");
  else
    options.reuse_threads =
        options.reuse_threads || (settings.reuse_threads && *settings.reuse_threads != "0");
  options.supervised = supervision.value().supervised;
  options.kill_after = supervision.value().kill_after;
  options.max_restarts = supervision.value().max_restarts;
  // A kill limit of the runner's own wins: a launcher's timeout is only the last resort.
  if (const auto timeout = supervision.value().launcher_timeout;
      timeout && options.supervised && !options.kill_after) {
    options.launcher_timeout = *timeout;
    options.stop_at = std::chrono::steady_clock::now() + stop_before_timeout(*timeout);
  }
  if (settings.premature_exit_file && !settings.premature_exit_file->empty()) {
    // Absolute, so that a test changing directory cannot make the run miss it.
    std::error_code ignored;
    const std::filesystem::path absolute =
        std::filesystem::absolute(*settings.premature_exit_file, ignored);
    options.premature_exit_file =
        absolute.empty() ? *settings.premature_exit_file : absolute.string();
  }
  return options;
}

}  // namespace testrun

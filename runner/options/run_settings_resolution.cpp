#include "runner/options/run_settings_resolution.hpp"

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
  // Any value but "0" asks for reused worker threads.
  options.reuse_threads =
      options.reuse_threads || (settings.reuse_threads && *settings.reuse_threads != "0");
  options.supervised = supervision.value().supervised;
  options.kill_after = supervision.value().kill_after;
  options.max_restarts = supervision.value().max_restarts;
  return options;
}

}  // namespace testrun

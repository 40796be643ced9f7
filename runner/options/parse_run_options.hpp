#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/core/byte_sink.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// What option resolution decided: run with these options, the help was shown (exit 0), the
// command line was refused (report "error: " + message, exit 101), or a setting was
// malformed (reported as an abort at the place that found it, exit 101). Not an Expected:
// showing the help is neither options nor an error, and the two errors end differently.
struct RunOptionsOutcome {
  enum class Kind { Run, HelpShown, Rejected, MalformedSetting };

  Kind kind = Kind::Run;
  RunOptions options;                         // for Run
  std::string message;                        // for Rejected
  std::optional<SettingError> setting_error;  // for MalformedSetting

  static RunOptionsOutcome run(RunOptions options) {
    return {Kind::Run, std::move(options), {}, {}};
  }
  static RunOptionsOutcome help_shown() { return {Kind::HelpShown, {}, {}, {}}; }
  static RunOptionsOutcome rejected(std::string message) {
    return {Kind::Rejected, {}, std::move(message), {}};
  }
  static RunOptionsOutcome malformed_setting(SettingError error) {
    return {Kind::MalformedSetting, {}, {}, std::move(error)};
  }
};

// Resolves the full argument list (program name first) and the runner's settings into
// RunOptions. Writes the help to standard output and the --logfile deprecation warning to
// standard error. Problems are reported in the order the resolution meets them, so a
// malformed seed or time-threshold setting can hide a later command-line problem. The
// conventions are the suite's (RunSettings); they join the options here.
RunOptionsOutcome parse_run_options(const std::vector<std::string>& args,
                                    const SettingsSnapshot& settings,
                                    Conventions conventions = Conventions::Frame);

// The same, writing the help to `out` and the warning to `err`.
RunOptionsOutcome parse_run_options(const std::vector<std::string>& args,
                                    const SettingsSnapshot& settings, ByteSink& out, ByteSink& err,
                                    Conventions conventions = Conventions::Frame);

}  // namespace testrun

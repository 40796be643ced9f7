#pragma once

#include <string>
#include <vector>

#include "runner/core/environment.hpp"
#include "runner/options/run_options.hpp"
#include "runner/core/byte_sink.hpp"

namespace testrun {

// What option resolution decided: run with these options, the help was shown (exit 0), or
// the command line was refused (report "error: " + message, exit 101).
struct RunOptionsOutcome {
  enum class Kind { Run, HelpShown, Rejected };

  Kind kind = Kind::Run;
  RunOptions options;   // for Run
  std::string message;  // for Rejected

  static RunOptionsOutcome run(RunOptions options) { return {Kind::Run, std::move(options), {}}; }
  static RunOptionsOutcome help_shown() { return {Kind::HelpShown, {}, {}}; }
  static RunOptionsOutcome rejected(std::string message) {
    return {Kind::Rejected, {}, std::move(message)};
  }
};

// Resolves the full argument list (program name first) and the runner's environment
// settings into RunOptions. Writes the help to standard output and the --logfile
// deprecation warning to standard error. A malformed seed or time-threshold setting aborts
// the runner's thread (exit status 101).
RunOptionsOutcome parse_run_options(const std::vector<std::string>& args, const Environment& env);

// The same, writing the help to `out` and the warning to `err`.
RunOptionsOutcome parse_run_options(const std::vector<std::string>& args, const Environment& env,
                                    ByteSink& out, ByteSink& err);

}  // namespace testrun

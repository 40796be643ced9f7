#include "runner/options/parse_run_options.hpp"

#include <unistd.h>

#include <optional>
#include <string_view>
#include <utility>

#include "runner/core/decimal_number.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/time_limits.hpp"
#include "runner/options/command_line.hpp"
#include "runner/options/help_text.hpp"
#include "runner/options/test_shard.hpp"

namespace testrun {
namespace {

// Refusal of an experimental flag, option or format while -Z is not given.
std::string gate_message(std::string_view what, std::string_view name) {
  std::string message = "the ";
  message += what;
  message += " \"";
  message += name;
  message += "\" is accepted only with -Z unstable-options";
  return message;
}

bool setting_enabled(const std::optional<std::string>& value) {
  return value && *value != "0";
}

}  // namespace

RunOptionsOutcome parse_run_options(const std::vector<std::string>& args,
                                    const SettingsSnapshot& settings) {
  FdSink out(STDOUT_FILENO);
  FdSink err(STDERR_FILENO);
  return parse_run_options(args, settings, out, err);
}

RunOptionsOutcome parse_run_options(const std::vector<std::string>& args,
                                    const SettingsSnapshot& settings, ByteSink& out,
                                    ByteSink& err) {
  auto cut = parse_command_line(args);
  if (!cut) {
    return RunOptionsOutcome::rejected(std::move(cut).error());
  }
  const ParsedArgs& parsed = cut.value();

  if (parsed.is_present("help")) {
    out.write(help_text(parsed.program_name));
    return RunOptionsOutcome::help_shown();
  }

  bool unlocked = false;
  if (parsed.is_present("Z")) {
    if (!settings.experimental) {
      std::string message = "the option `Z` is only accepted when the ";
      message += EXPERIMENTAL_SETTING;
      message += " environment variable is set";
      return RunOptionsOutcome::rejected(std::move(message));
    }
    if (parsed.value_of("Z") != "unstable-options") {
      return RunOptionsOutcome::rejected("Unrecognized option to `Z`");
    }
    unlocked = true;
  }

  RunOptions options;
  // --force-run-in-process is accepted (behind -Z) but changes nothing: tests always run
  // in the runner's process.
  for (const std::string_view flag :
       {"force-run-in-process", "exclude-should-panic", "fail-fast"}) {
    if (!unlocked && parsed.is_present(flag)) {
      return RunOptionsOutcome::rejected(gate_message("flag", flag));
    }
  }
  if (unlocked) {
    options.exclude_expected_failures = parsed.is_present("exclude-should-panic");
    options.fail_fast = parsed.is_present("fail-fast");
  }

  const bool report_time = parsed.is_present("report-time");
  const bool ensure_time = parsed.is_present("ensure-time");
  if (!unlocked && report_time) {
    return RunOptionsOutcome::rejected(gate_message("flag", "report-time"));
  }
  if (!unlocked && ensure_time) {
    return RunOptionsOutcome::rejected(gate_message("flag", "ensure-time"));
  }
  if (report_time || ensure_time) {
    auto limits = load_time_limits(ensure_time, settings);
    if (!limits) {
      return RunOptionsOutcome::malformed_setting(std::move(limits).error());
    }
    options.time_limits = std::move(limits).value();
  }

  if (!unlocked && parsed.is_present("shuffle")) {
    return RunOptionsOutcome::rejected(gate_message("flag", "shuffle"));
  }
  if (unlocked) {
    options.shuffle = parsed.is_present("shuffle") || setting_enabled(settings.shuffle);
  }

  if (const std::optional<std::string> seed = parsed.value_of("shuffle-seed")) {
    if (!unlocked) {
      return RunOptionsOutcome::rejected(gate_message("option", "shuffle-seed"));
    }
    const auto number = parse_decimal_u64(*seed);
    if (!number) {
      return RunOptionsOutcome::rejected(
          "argument for --shuffle-seed must be a number (error: " + number.error() + ")");
    }
    options.shuffle_seed = number.value();
  } else if (unlocked) {
    if (const std::optional<std::string>& setting = settings.shuffle_seed) {
      const auto number = parse_decimal_u64(*setting);
      if (!number) {
        std::string message(SHUFFLE_SEED_SETTING);
        message += " is `" + *setting + "`, should be a number.";
        return RunOptionsOutcome::malformed_setting(SettingError(message));
      }
      options.shuffle_seed = number.value();
    }
  }

  const bool include_ignored = parsed.is_present("include-ignored");
  const bool only_ignored = parsed.is_present("ignored");
  const bool quiet = parsed.is_present("quiet");
  options.filter_exact = parsed.is_present("exact");
  options.list = parsed.is_present("list");
  options.skip_filters = parsed.values_of("skip");
  const bool bench = parsed.is_present("bench");
  options.run_tests = !bench || parsed.is_present("test");
  options.run_benchmarks = bench;

  options.log_path = parsed.value_of("logfile");

  if (include_ignored && only_ignored) {
    return RunOptionsOutcome::rejected(
        "the options --include-ignored and --ignored are mutually exclusive");
  }
  if (include_ignored) {
    options.ignored_mode = IgnoredMode::Include;
  } else if (only_ignored) {
    options.ignored_mode = IgnoredMode::Only;
  }

  options.filters = parsed.free;

  options.no_capture = parsed.is_present("nocapture") || parsed.is_present("no-capture") ||
                       setting_enabled(settings.nocapture);

  if (const std::optional<std::string> threads = parsed.value_of("test-threads")) {
    const auto number = parse_decimal_u64(*threads);
    if (!number) {
      return RunOptionsOutcome::rejected(
          "argument for --test-threads must be a number > 0 (error: " + number.error() + ")");
    }
    if (number.value() == 0) {
      return RunOptionsOutcome::rejected("argument for --test-threads must not be 0");
    }
    options.test_threads = static_cast<std::size_t>(number.value());
  }

  if (const std::optional<std::string> color = parsed.value_of("color")) {
    if (*color == "auto") {
      options.color = ColorMode::Auto;
    } else if (*color == "always") {
      options.color = ColorMode::Always;
    } else if (*color == "never") {
      options.color = ColorMode::Never;
    } else {
      return RunOptionsOutcome::rejected(
          "argument for --color must be auto, always, or never (was " + *color + ")");
    }
  }
  // A non-empty NO_COLOR is the user's standing wish for no automatic colour; an explicit
  // --color=always still colours.
  if (options.color == ColorMode::Auto && settings.no_color && !settings.no_color->empty()) {
    options.color = ColorMode::Never;
  }

  options.format = quiet ? ReportFormat::Terse : ReportFormat::Pretty;
  if (const std::optional<std::string> format = parsed.value_of("format")) {
    if (*format == "pretty") {
      options.format = ReportFormat::Pretty;
    } else if (*format == "terse") {
      options.format = ReportFormat::Terse;
    } else if (*format == "json" || *format == "junit") {
      if (!unlocked) {
        return RunOptionsOutcome::rejected(gate_message("format", *format));
      }
      options.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return RunOptionsOutcome::rejected(
          "argument for --format must be pretty, terse, json or junit (was " + *format + ")");
    }
  }

  options.show_output = parsed.is_present("show-output");
  // Report files need no experimental unlock: they never replace the console report.
  for (const auto& [setting, path] : {std::pair{&settings.junit_file, &options.junit_file},
                                      std::pair{&settings.json_file, &options.json_file}}) {
    if (*setting && !(*setting)->empty())
      *path = **setting;
  }

  auto shard = shard_from_settings(settings);
  if (!shard) {
    return RunOptionsOutcome::malformed_setting(std::move(shard).error());
  }
  options.shard = shard.value();

  if (options.log_path) {
    try {
      err.write("warning: `--logfile` is deprecated");
    } catch (const IoError&) {
      // A warning nobody can read does not stop the run.
    }
  }
  return RunOptionsOutcome::run(std::move(options));
}

}  // namespace testrun

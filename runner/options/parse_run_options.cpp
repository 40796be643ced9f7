#include "runner/options/parse_run_options.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/core/decimal_number.hpp"
#include "runner/core/expected.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/time_limits.hpp"
#include "runner/core/warnings_file.hpp"
#include "runner/options/command_line.hpp"
#include "runner/options/help_text.hpp"
#include "runner/options/test_shard.hpp"

namespace testrun {
namespace {

// One step of the resolution: its part of the options, or the outcome that ends the
// resolution there (a refused command line or a malformed setting).
template <typename T>
using Step = Expected<T, RunOptionsOutcome>;

Unexpected<RunOptionsOutcome> refuse(std::string message) {
  return Unexpected(RunOptionsOutcome::rejected(std::move(message)));
}

Unexpected<RunOptionsOutcome> malformed(SettingError error) {
  return Unexpected(RunOptionsOutcome::malformed_setting(std::move(error)));
}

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

// Whether -Z unlocks the experimental options. While locked, the first gated row of the
// table that was given is refused; the table's order is the order of the refusals.
Step<bool> experimental_unlock(const ParsedArgs& parsed, const SettingsSnapshot& settings,
                               Conventions conventions) {
  // By the C++ conventions nothing is experimental: -Z stays accepted for scripts that
  // pass it, and does nothing.
  if (conventions == Conventions::Cpp) {
    if (parsed.is_present("Z") && parsed.value_of("Z") != "unstable-options")
      return refuse("Unrecognized option to `Z`");
    return true;
  }
  if (parsed.is_present("Z")) {
    if (!settings.experimental) {
      std::string message = "the option `Z` is only accepted when the ";
      message += EXPERIMENTAL_SETTING;
      message += " environment variable is set";
      return refuse(std::move(message));
    }
    if (parsed.value_of("Z") != "unstable-options") {
      return refuse("Unrecognized option to `Z`");
    }
    return true;
  }
  const std::vector<OptionSpec>& table = parsed.table();
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (table[row].gated && parsed.occurrence_count(row) > 0) {
      return refuse(gate_message(table[row].takes_value ? "option" : "flag", table[row].long_name));
    }
  }
  return false;
}

// The thresholds, read only when a flag asks for them (both flags are gated).
Step<std::optional<TimeLimitSettings>> time_limits(const ParsedArgs& parsed,
                                                   const SettingsSnapshot& settings) {
  const bool ensure_time = parsed.is_present("ensure-time");
  if (!ensure_time && !parsed.is_present("report-time")) {
    return std::optional<TimeLimitSettings>();
  }
  auto limits = load_time_limits(ensure_time, settings);
  if (!limits) {
    return malformed(std::move(limits).error());
  }
  return std::optional(std::move(limits).value());
}

struct ShuffleChoice {
  bool shuffle = false;
  std::optional<std::uint64_t> seed;
};

// Shuffling and its seed: the option wins over the setting; the settings count only when
// unlocked.
Step<ShuffleChoice> shuffle_choice(const ParsedArgs& parsed, const SettingsSnapshot& settings,
                                   bool unlocked) {
  ShuffleChoice choice;
  choice.shuffle = unlocked && (parsed.is_present("shuffle") || setting_enabled(settings.shuffle));
  if (const std::optional<std::string> seed = parsed.value_of("shuffle-seed")) {
    const auto number = parse_decimal_u64(*seed);
    if (!number) {
      return refuse("argument for --shuffle-seed must be a number (error: " + number.error() + ")");
    }
    choice.seed = number.value();
  } else if (unlocked && settings.shuffle_seed) {
    const std::string& setting = *settings.shuffle_seed;
    const auto number = parse_decimal_u64(setting);
    if (!number) {
      std::string message(SHUFFLE_SEED_SETTING);
      message += " is `" + setting + "`, should be a number.";
      return malformed(SettingError(message));
    }
    choice.seed = number.value();
  }
  return choice;
}

Step<IgnoredMode> ignored_mode(const ParsedArgs& parsed) {
  const bool include_ignored = parsed.is_present("include-ignored");
  const bool only_ignored = parsed.is_present("ignored");
  if (include_ignored && only_ignored) {
    return refuse("the options --include-ignored and --ignored are mutually exclusive");
  }
  if (include_ignored) {
    return IgnoredMode::Include;
  }
  return only_ignored ? IgnoredMode::Only : IgnoredMode::Normal;
}

// How many rounds --repeat asks for (the C++ conventions' option); 1 without it. Bounded,
// so that a typo cannot plan a run that never ends or does not fit in memory.
Step<std::size_t> repeat_rounds(const ParsedArgs& parsed) {
  const std::optional<std::string> rounds = parsed.value_of("repeat");
  if (!rounds)
    return std::size_t{1};
  const auto number = parse_decimal_u64(*rounds);
  if (!number)
    return refuse("argument for --repeat must be a number > 0 (error: " + number.error() + ")");
  if (number.value() == 0)
    return refuse("argument for --repeat must not be 0");
  if (number.value() > MOST_REPEAT_ROUNDS)
    return refuse("argument for --repeat must be at most " + std::to_string(MOST_REPEAT_ROUNDS) +
                  " (was " + *rounds + ")");
  return static_cast<std::size_t>(number.value());
}

// The thread count of the command line; without it the settings decide later.
Step<std::optional<std::size_t>> test_threads(const ParsedArgs& parsed) {
  const std::optional<std::string> threads = parsed.value_of("test-threads");
  if (!threads) {
    return std::optional<std::size_t>();
  }
  const auto number = parse_decimal_u64(*threads);
  if (!number) {
    return refuse("argument for --test-threads must be a number > 0 (error: " + number.error() +
                  ")");
  }
  if (number.value() == 0) {
    return refuse("argument for --test-threads must not be 0");
  }
  return std::optional(static_cast<std::size_t>(number.value()));
}

// The numeric options of the command line: the thread count and the rounds; the first
// refusal, or none.
std::optional<RunOptionsOutcome> counts(const ParsedArgs& parsed, RunOptions& options) {
  auto threads = test_threads(parsed);
  if (!threads)
    return std::move(threads).error();
  options.test_threads = threads.value();
  auto rounds = repeat_rounds(parsed);
  if (!rounds)
    return std::move(rounds).error();
  options.repeat = rounds.value();
  return std::nullopt;
}

Step<ColorMode> color_mode(const ParsedArgs& parsed, const SettingsSnapshot& settings) {
  ColorMode color = ColorMode::Auto;
  if (const std::optional<std::string> value = parsed.value_of("color")) {
    if (*value == "always") {
      color = ColorMode::Always;
    } else if (*value == "never") {
      color = ColorMode::Never;
    } else if (*value != "auto") {
      return refuse("argument for --color must be auto, always, or never (was " + *value + ")");
    }
  }
  // A non-empty NO_COLOR is the user's standing wish for no automatic colour; an explicit
  // --color=always still colours.
  if (color == ColorMode::Auto && settings.no_color && !settings.no_color->empty()) {
    color = ColorMode::Never;
  }
  return color;
}

// "pretty, terse, ... or junit" from the formats' table.
std::string format_choices() {
  std::string text;
  for (const ReportFormatName& row : REPORT_FORMAT_NAMES) {
    if (!text.empty())
      text += &row == std::end(REPORT_FORMAT_NAMES) - 1 ? " or " : ", ";
    text += row.name;
  }
  return text;
}

// The console report's format. The machine formats are gated by value, not by option, so
// their refusal comes here rather than with the gated rows.
Step<ReportFormat> report_format(const ParsedArgs& parsed, bool unlocked) {
  const std::optional<std::string> format = parsed.value_of("format");
  if (!format) {
    return parsed.is_present("quiet") ? ReportFormat::Terse : ReportFormat::Pretty;
  }
  for (const ReportFormatName& row : REPORT_FORMAT_NAMES) {
    if (*format != row.name)
      continue;
    if (row.gated && !unlocked)
      return refuse(gate_message("format", *format));
    return row.format;
  }
  return refuse("argument for --format must be " + format_choices() + " (was " + *format + ")");
}

// The executable's name without its folder (either slash: a Windows path may hold both).
std::string program_file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool names_something(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// What a test launcher hands the run, each empty value counting as unset: its JUnit file
// (the JUnit report file, or a second one), its name filter, the event stream into its
// outputs folder when the run keeps no other record, and its warnings file. Its paths are
// taken as they are: a launcher gives every shard paths of its own.
void launcher_settings(const SettingsSnapshot& settings, RunOptions& options) {
  if (names_something(settings.xml_output_file)) {
    if (!options.junit_file)
      options.junit_file = settings.xml_output_file;
    else if (*options.junit_file != *settings.xml_output_file)
      options.launcher_junit_file = settings.xml_output_file;
  }
  if (names_something(settings.test_only))
    options.launcher_filter = settings.test_only;
  if (names_something(settings.undeclared_outputs) && !options.json_file && !options.log_path)
    options.json_file = *settings.undeclared_outputs + "/" + std::string(UNDECLARED_EVENTS_FILE);
  if (names_something(settings.warnings_file))
    options.warnings_file = settings.warnings_file;
}

// The steps in the order the header promises: a problem hides the ones met after it.
Step<RunOptions> resolve(const ParsedArgs& parsed, const SettingsSnapshot& settings,
                         Conventions conventions) {
  RunOptions options;
  auto unlocked = experimental_unlock(parsed, settings, conventions);
  if (!unlocked) {
    return Unexpected(std::move(unlocked).error());
  }
  // --force-run-in-process is accepted (behind -Z) but changes nothing: tests always run
  // in the runner's process. The gated flags can only be present when unlocked.
  options.exclude_expected_failures = parsed.is_present("exclude-should-panic");
  options.fail_fast = parsed.is_present("fail-fast");

  auto limits = time_limits(parsed, settings);
  if (!limits) {
    return Unexpected(std::move(limits).error());
  }
  options.time_limits = std::move(limits).value();

  auto shuffle = shuffle_choice(parsed, settings, unlocked.value());
  if (!shuffle) {
    return Unexpected(std::move(shuffle).error());
  }
  options.shuffle = shuffle.value().shuffle;
  options.shuffle_seed = shuffle.value().seed;

  options.filter_exact = parsed.is_present("exact");
  options.list = parsed.is_present("list");
  options.skip_filters = parsed.values_of("skip");
  const bool bench = parsed.is_present("bench");
  options.run_tests = !bench || parsed.is_present("test");
  options.run_benchmarks = bench;
  options.log_path = parsed.value_of("logfile");

  auto ignored = ignored_mode(parsed);
  if (!ignored) {
    return Unexpected(std::move(ignored).error());
  }
  options.ignored_mode = ignored.value();

  options.filters = parsed.free;
  options.no_capture = parsed.is_present("nocapture") || parsed.is_present("no-capture") ||
                       setting_enabled(settings.nocapture);

  if (auto refused = counts(parsed, options))
    return Unexpected(std::move(*refused));
  options.allow_empty_selection = setting_enabled(settings.allow_empty);

  auto color = color_mode(parsed, settings);
  if (!color) {
    return Unexpected(std::move(color).error());
  }
  options.color = color.value();

  auto format = report_format(parsed, unlocked.value());
  if (!format) {
    return Unexpected(std::move(format).error());
  }
  options.format = format.value();

  options.show_output = parsed.is_present("show-output");
  auto shard = shard_from_settings(settings);
  if (!shard) {
    return malformed(std::move(shard).error());
  }
  options.shard = shard.value();

  // Report files need no experimental unlock: they never replace the console report.
  for (const auto& [setting, path] : {std::pair{&settings.junit_file, &options.junit_file},
                                      std::pair{&settings.json_file, &options.json_file}}) {
    if (*setting && !(*setting)->empty())
      *path = path_for_shard(**setting, options.shard);
  }
  if (options.log_path)
    options.log_path = path_for_shard(*options.log_path, options.shard);
  launcher_settings(settings, options);
  return options;
}

}  // namespace

RunOptionsOutcome parse_run_options(const std::vector<std::string>& args,
                                    const SettingsSnapshot& settings, Conventions conventions) {
  FdSink out(STDOUT_FILENO);
  FdSink err(STDERR_FILENO);
  return parse_run_options(args, settings, out, err, conventions);
}

RunOptionsOutcome parse_run_options(const std::vector<std::string>& args,
                                    const SettingsSnapshot& settings, ByteSink& out, ByteSink& err,
                                    Conventions conventions) {
  auto cut = parse_command_line(args, conventions);
  if (!cut) {
    return RunOptionsOutcome::rejected(std::move(cut).error());
  }
  const ParsedArgs& parsed = cut.value();

  if (parsed.is_present("help")) {
    out.write(help_text(parsed.program_name, conventions));
    return RunOptionsOutcome::help_shown();
  }

  auto options = resolve(parsed, settings, conventions);
  if (!options) {
    return std::move(options).error();
  }
  options.value().conventions = conventions;
  options.value().program = program_file_name(parsed.program_name);
  if (options.value().log_path) {
    constexpr std::string_view WARNING = "warning: `--logfile` is deprecated";
    try {
      err.write(WARNING);
    } catch (const IoError&) {
      // A warning nobody can read does not stop the run.
    }
    copy_warning(options.value().warnings_file, WARNING);
  }
  return RunOptionsOutcome::run(std::move(options).value());
}

}  // namespace testrun

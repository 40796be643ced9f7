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

// The bounds of a numeric option. Every numeric option is refused by the same messages,
// its name in them.
struct NumberRule {
  std::string_view name;
  bool positive = false;
  std::uint64_t most = UINT64_MAX;
};

// The option's number, absent when the option is not given.
Step<std::optional<std::uint64_t>> numeric_option(const ParsedArgs& parsed,
                                                  const NumberRule& rule) {
  const std::optional<std::string> text = parsed.value_of(rule.name);
  if (!text)
    return std::optional<std::uint64_t>();
  const std::string argument = "argument for --" + std::string(rule.name);
  const auto number = parse_decimal_u64(*text);
  if (!number) {
    return refuse(argument + " must be a number" + (rule.positive ? " > 0" : "") +
                  " (error: " + number.error() + ")");
  }
  if (rule.positive && number.value() == 0)
    return refuse(argument + " must not be 0");
  if (number.value() > rule.most)
    return refuse(argument + " must be at most " + std::to_string(rule.most) + " (was " + *text +
                  ")");
  return std::optional(number.value());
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
  auto seed = numeric_option(parsed, {"shuffle-seed"});
  if (!seed)
    return Unexpected(std::move(seed).error());
  if (seed.value()) {
    choice.seed = seed.value();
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

// The numeric options of the command line: the thread count (without it the settings
// decide later) and the rounds of --repeat (the C++ conventions' option; 1 without it),
// bounded so that a typo cannot plan a run that never ends or does not fit in memory.
std::optional<RunOptionsOutcome> counts(const ParsedArgs& parsed, RunOptions& options) {
  auto threads = numeric_option(parsed, {"test-threads", true});
  if (!threads)
    return std::move(threads).error();
  if (threads.value())
    options.test_threads = static_cast<std::size_t>(*threads.value());
  auto rounds = numeric_option(parsed, {"repeat", true, MOST_REPEAT_ROUNDS});
  if (!rounds)
    return std::move(rounds).error();
  options.repeat = static_cast<std::size_t>(rounds.value().value_or(1));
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

// Moves a step's part into its field, or hands on the outcome that ends the resolution.
template <typename T, typename Field>
std::optional<RunOptionsOutcome> take(Step<T> step, Field& field) {
  if (!step)
    return std::move(step).error();
  field = std::move(step).value();
  return std::nullopt;
}

// Which tests run and how: the flags, the time limits, shuffling and the ignored tests.
std::optional<RunOptionsOutcome> selection(const ParsedArgs& parsed,
                                           const SettingsSnapshot& settings, bool unlocked,
                                           RunOptions& options) {
  // --force-run-in-process is accepted (behind -Z) but changes nothing: tests always run
  // in the runner's process. The gated flags can only be present when unlocked.
  options.exclude_expected_failures = parsed.is_present("exclude-should-panic");
  options.fail_fast = parsed.is_present("fail-fast");
  options.filter_exact = parsed.is_present("exact");
  options.list = parsed.is_present("list");
  options.skip_filters = parsed.values_of("skip");
  const bool bench = parsed.is_present("bench");
  options.run_tests = !bench || parsed.is_present("test");
  options.run_benchmarks = bench;
  options.log_path = parsed.value_of("logfile");
  options.filters = parsed.free;
  options.no_capture = parsed.is_present("nocapture") || parsed.is_present("no-capture") ||
                       setting_enabled(settings.nocapture);
  options.allow_empty_selection = setting_enabled(settings.allow_empty);
  if (auto refused = take(time_limits(parsed, settings), options.time_limits))
    return refused;
  ShuffleChoice shuffle;
  if (auto refused = take(shuffle_choice(parsed, settings, unlocked), shuffle))
    return refused;
  options.shuffle = shuffle.shuffle;
  options.shuffle_seed = shuffle.seed;
  return take(ignored_mode(parsed), options.ignored_mode);
}

// The console report: its colours, its format, and whether passing tests show output.
std::optional<RunOptionsOutcome> console_report(const ParsedArgs& parsed,
                                                const SettingsSnapshot& settings, bool unlocked,
                                                RunOptions& options) {
  options.show_output = parsed.is_present("show-output");
  if (auto refused = take(color_mode(parsed, settings), options.color))
    return refused;
  return take(report_format(parsed, unlocked), options.format);
}

// The shard, then the report files' paths, each made the shard's own. Report files need
// no experimental unlock: they never replace the console report.
std::optional<RunOptionsOutcome> shard_and_files(const SettingsSnapshot& settings,
                                                 RunOptions& options) {
  auto shard = shard_from_settings(settings);
  if (!shard)
    return RunOptionsOutcome::malformed_setting(std::move(shard).error());
  options.shard = shard.value();
  for (const auto& [setting, path] : {std::pair{&settings.junit_file, &options.junit_file},
                                      std::pair{&settings.json_file, &options.json_file}}) {
    if (*setting && !(*setting)->empty())
      *path = path_for_shard(**setting, options.shard);
  }
  if (options.log_path)
    options.log_path = path_for_shard(*options.log_path, options.shard);
  launcher_settings(settings, options);
  return std::nullopt;
}

// The steps in the order the header promises: a problem hides the ones met after it.
Step<RunOptions> resolve(const ParsedArgs& parsed, const SettingsSnapshot& settings,
                         Conventions conventions) {
  auto unlocked = experimental_unlock(parsed, settings, conventions);
  if (!unlocked)
    return Unexpected(std::move(unlocked).error());
  RunOptions options;
  std::optional<RunOptionsOutcome> refused = selection(parsed, settings, unlocked.value(), options);
  if (!refused)
    refused = counts(parsed, options);
  if (!refused)
    refused = console_report(parsed, settings, unlocked.value(), options);
  if (!refused)
    refused = shard_and_files(settings, options);
  if (refused)
    return Unexpected(std::move(*refused));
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

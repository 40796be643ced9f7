// Command-line cutting, option resolution and the thread count on arbitrary argument lists
// and settings.
//
// Input layout: the first byte selects which environment settings exist (bit 0 the unlock
// setting, bit 1 no-capture, bit 2 shuffle, bit 3 the shuffle seed, bit 4 the thread
// count, bits 5 to 7 the unit, integration and doc time thresholds); the rest is split at
// NUL bytes, the first pieces giving the selected settings' values in that order and the
// remaining pieces the argument list, program name first. The settings reach the
// resolution through a snapshot of a fixed environment, as the runner's own do.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property_check.hpp"
#include "runner/core/byte_sink.hpp"
#include "runner/core/decimal_number.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/core/utf8.hpp"
#include "runner/options/command_line.hpp"
#include "runner/options/parse_run_options.hpp"
#include "runner/options/report_format_names.hpp"
#include "runner/options/thread_count.hpp"

namespace {

using namespace testrun;

// What may stand in a message's placeholder.
enum class Hole {
  // Nothing may stand there: the message must be exactly the two fixed parts.
  None,
  ArgumentText,  // a piece of what the user typed
  OptionName,    // a long name of the parsing table, or "Z"
  GatedFlag,
  GatedFormat,
  NumberError,
};

// A message fits when it starts with `before`, ends with `after`, and the text between them is one
// that fills_hole accepts for `hole`.
struct MessagePattern {
  std::string_view before;
  Hole hole;
  std::string_view after;
};

// The failures of cutting the command line.
constexpr MessagePattern CUT_MESSAGES[] = {
    {"Unrecognized option: '", Hole::ArgumentText, "'"},
    {"Argument to option '", Hole::ArgumentText, "' missing"},
    {"Option '", Hole::ArgumentText, "' does not take an argument"},
    {"Option '", Hole::OptionName, "' given more than once"},
};

// Begins with the quote that closes the flag or format name, so patterns using it leave that quote
// out of their own text.
constexpr std::string_view GATE_TAIL = "\" is accepted only with -Z unstable-options";

// The failures of resolving the cut command line.
constexpr MessagePattern OPTION_MESSAGES[] = {
    {"the option `Z` is only accepted when the TESTRUN_EXPERIMENTAL environment variable is set",
     Hole::None, ""},
    {"Unrecognized option to `Z`", Hole::None, ""},
    {"the flag \"", Hole::GatedFlag, GATE_TAIL},
    {"the option \"shuffle-seed", Hole::None, GATE_TAIL},
    {"the format \"", Hole::GatedFormat, GATE_TAIL},
    {"argument for --shuffle-seed must be a number (error: ", Hole::NumberError, ")"},
    {"the options --include-ignored and --ignored are mutually exclusive", Hole::None, ""},
    {"argument for --test-threads must be a number > 0 (error: ", Hole::NumberError, ")"},
    {"argument for --test-threads must not be 0", Hole::None, ""},
    {"argument for --color must be auto, always, or never (was ", Hole::ArgumentText, ")"},
    {"argument for --format must be pretty, terse, json or junit (was ", Hole::ArgumentText, ")"},
};

// Names that the "given more than once" message may carry. "skip" is absent because it is read as
// a list through values_of, so a message refusing its repetition counts as undocumented.
constexpr std::string_view OPTION_NAMES[] = {
    "include-ignored",
    "ignored",
    "force-run-in-process",
    "exclude-should-panic",
    "test",
    "bench",
    "list",
    "fail-fast",
    "help",
    "logfile",
    "no-capture",
    "test-threads",
    "quiet",
    "exact",
    "color",
    "format",
    "show-output",
    "Z",
    "report-time",
    "ensure-time",
    "shuffle",
    "shuffle-seed",
    "nocapture",
};
constexpr std::string_view GATED_FLAGS[] = {
    "force-run-in-process", "exclude-should-panic", "fail-fast",
    "report-time",          "ensure-time",          "shuffle"};
constexpr std::string_view NUMBER_ERRORS[] = {"cannot parse integer from empty string",
                                              "invalid digit found in string",
                                              "number too large to fit in target type"};

// The gated formats come from the formats' own table.
bool gated_format(std::string_view name) {
  for (const ReportFormatName& row : REPORT_FORMAT_NAMES) {
    if (row.name == name)
      return row.gated;
  }
  // A name missing from the table counts as not gated, so a message that calls it gated is
  // rejected.
  return false;
}

// Decides whether the variable part of a message is plausible: typed text is searched for in the
// arguments, while names and number errors must come from the fixed tables.
bool fills_hole(Hole hole, std::string_view text, const std::vector<std::string>& args) {
  switch (hole) {
    case Hole::None:
      return text.empty();
    case Hole::ArgumentText:
      // Skips the program name at index 0. Empty text is found in any string, so it is accepted as
      // soon as one argument follows the program name.
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].find(text) != std::string::npos)
          return true;
      }
      return false;
    case Hole::OptionName:
      return one_of(text, OPTION_NAMES);
    case Hole::GatedFlag:
      return one_of(text, GATED_FLAGS);
    case Hole::GatedFormat:
      return gated_format(text);
    case Hole::NumberError:
      return one_of(text, NUMBER_ERRORS);
  }
  // Reached only for a value outside the enumerators; it keeps each path returning a result.
  return false;
}

// Taking the table by array reference lets N be deduced, so tables of different lengths share this
// search.
template <std::size_t N>
bool matches_one(std::string_view message, const MessagePattern (&patterns)[N],
                 const std::vector<std::string>& args) {
  for (const MessagePattern& p : patterns) {
    // The length test stops the two fixed parts from overlapping and the subtraction below from
    // wrapping. "Unrecognized option: '" has 22 characters and would pass both other tests by
    // using its one quote twice, but the pattern needs at least 23.
    if (message.size() < p.before.size() + p.after.size() || !message.starts_with(p.before) ||
        !message.ends_with(p.after)) {
      continue;
    }
    const std::string_view hole =
        message.substr(p.before.size(), message.size() - p.before.size() - p.after.size());
    // A hole that does not fit moves on to the next pattern instead of failing, because rows can
    // share a beginning, as the two starting with "Option '" do.
    if (fills_hole(p.hole, hole, args))
      return true;
  }
  return false;
}

// The transparent comparator lets settings be looked up by string_view without building a string.
// `args` holds the program name first and may be empty.
struct Input {
  std::map<std::string, std::string, std::less<>> settings;
  std::vector<std::string> args;
};

// Example: selector 0x11 (bits 0 and 4) followed by "1", "4", "prog" and "--list", separated by
// NUL bytes, sets the unlock setting to "1" and the thread count to "4", and leaves "prog" and
// "--list" as arguments.
Input split_input(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (size == 0)
    return input;
  const std::uint8_t selector = data[0];
  std::vector<std::string> pieces;
  // A lone selector byte yields no pieces at all, hence an empty argument list; any further byte
  // yields at least one piece, possibly empty.
  if (size > 1) {
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t start = 0;
    for (;;) {
      const std::size_t nul = rest.find('\0', start);
      // For the last piece `nul` is npos, and the oversized count is cut to the end of the text by
      // substr. After a trailing NUL, `start` equals the size, which substr still allows, so a
      // final empty piece is added.
      pieces.emplace_back(rest.substr(start, nul - start));
      if (nul == std::string_view::npos)
        break;
      start = nul + 1;
    }
  }
  std::size_t next = 0;
  // The index in this array is the selector bit, and pieces are handed out in the same order;
  // reordering it changes the meaning of existing inputs.
  const std::string_view setting_names[] = {
      EXPERIMENTAL_SETTING, NOCAPTURE_SETTING, SHUFFLE_SETTING,          SHUFFLE_SEED_SETTING,
      THREADS_SETTING,      TIME_UNIT_SETTING, TIME_INTEGRATION_SETTING, TIME_DOC_SETTING};
  for (std::size_t bit = 0; bit < 8; ++bit) {
    if ((selector >> bit & 1) == 0)
      continue;
    // When the pieces run out, a selected setting still exists with an empty value. `next`
    // advances only when a piece is taken, so it never passes the end and the iterator arithmetic
    // below stays in range.
    input.settings.emplace(std::string(setting_names[bit]),
                           next < pieces.size() ? pieces[next++] : std::string());
  }
  input.args.assign(pieces.begin() + static_cast<std::ptrdiff_t>(next), pieces.end());
  return input;
}

// A setting as the runner reads it: absent when its value is not valid UTF-8.
std::optional<std::string> setting(const Input& input, std::string_view name) {
  const auto found = input.settings.find(name);
  if (found == input.settings.end() || !is_valid_utf8(found->second))
    return std::nullopt;
  return found->second;
}

// A kind's limits after a successful resolution: the defaults (critical twice warn) when
// the setting is absent, else warn not above critical.
void check_kind_limits(const KindTimeLimits& limits, const std::optional<std::string>& value,
                       Duration default_warn) {
  if (!value) {
    // With a default warn limit of 50 ms, critical must be 100 ms; with 500 ms it must be 1000 ms.
    check(limits.warn == default_warn && limits.critical == 2 * default_warn,
          "default limits differ");
    return;
  }
  // This runs only after a successful resolution, so a value without a comma should already have
  // been refused.
  check(value->find(',') != std::string::npos, "limits from a value without a comma", *value);
  check(limits.warn <= limits.critical, "warn limit above critical", *value);
}

// Whether a malformed-setting message is one the resolution documents for these settings.
bool documented_setting_message(std::string_view message, const Input& input) {
  // The seed message is accepted only if the quoted seed really fails to parse; the same text for
  // a valid number is reported as undocumented.
  if (const std::optional<std::string> seed = setting(input, SHUFFLE_SEED_SETTING)) {
    if (message == "TESTRUN_SHUFFLE_SEED is `" + *seed + "`, should be a number.")
      return !parse_decimal_u64(*seed).ok();
  }
  // This message names no variable, so it cannot be tied to one of the three settings.
  if (message == "Test execution warn time should be less or equal to the critical time")
    return true;
  for (const std::string_view name :
       {TIME_UNIT_SETTING, TIME_INTEGRATION_SETTING, TIME_DOC_SETTING}) {
    const std::optional<std::string> value = setting(input, name);
    if (!value)
      continue;
    const std::string variable(name);
    const std::size_t comma = value->find(',');
    // Without a comma the only fitting message quotes the whole value, and there are no halves to
    // compare.
    if (comma == std::string::npos) {
      if (message == "Duration variable " + variable +
                         " expected to have 2 numbers separated by comma, but got " + *value)
        return true;
      continue;
    }
    const std::string before =
        "Duration value in variable " + variable + " is expected to be a number, but got ";
    // The split is at the first comma, so "5,6,7" gives the halves "5" and "6,7", and the message
    // may quote either.
    if (message == before + value->substr(0, comma) || message == before + value->substr(comma + 1))
      return true;
  }
  return false;
}

// The thread count a run would use, from the resolved options and the same settings.
void check_thread_count(const RunOptions& options, const Input& input,
                        const SettingsSnapshot& settings) {
  // The expected source is the option first, then the setting, and otherwise a default of at least
  // 1.
  const auto count = effective_thread_count(options, settings);
  if (options.test_threads) {
    check(count.ok() && count.value() == *options.test_threads, "option thread count lost");
    return;
  }
  const std::optional<std::string> value = setting(input, THREADS_SETTING);
  if (!value) {
    check(count.ok() && count.value() >= 1, "no thread count without option or setting");
    return;
  }
  const auto number = parse_decimal_u64(*value);
  // Zero parses as a number but is refused with the same message as text that is not a number.
  if (number.ok() && number.value() != 0) {
    check(count.ok() && count.value() == number.value(), "thread count differs from setting");
  } else {
    // The detail argument is evaluated before check is entered, so it must ask ok() itself before
    // reading error().
    check(!count.ok() && count.error().message ==
                             "TESTRUN_THREADS is `" + *value + "`, should be a positive integer.",
          "undocumented thread-count error", count.ok() ? "" : count.error().message);
  }
}

// Compares the resolved options with values derived again from the cut arguments and the settings,
// so each field is checked against its own source.
void check_run(const RunOptions& options, const ParsedArgs& parsed, const Input& input,
               const StringSink& err) {
  const std::optional<std::string> z = parsed.value_of("Z");
  // Unlocking takes both the exact -Z value and the setting. Only the presence of the setting
  // counts, so even an empty value unlocks.
  const bool unlocked = z == "unstable-options" && setting(input, EXPERIMENTAL_SETTING);
  check(!parsed.is_present("Z") || unlocked, "accepted -Z without unlocking");

  check(options.filters == parsed.free, "filters are not the free arguments");
  check(options.skip_filters == parsed.values_of("skip"), "skip filters differ");
  check(options.list == parsed.is_present("list"), "list flag differs");
  check(options.log_path == parsed.value_of("logfile"), "log path differs");
  // --bench alone turns the tests off; adding --test turns them back on.
  check(options.run_tests == (!parsed.is_present("bench") || parsed.is_present("test")),
        "run_tests differs");

  if (options.test_threads) {
    check(*options.test_threads != 0, "zero test threads");
    // The option must be present here, since value() on an empty optional throws: a thread count
    // that came from elsewhere does not go unnoticed.
    const auto number = parse_decimal_u64(parsed.value_of("test-threads").value());
    check(number.ok() && number.value() == *options.test_threads,
          "test threads differ from the option");
  } else {
    check(!parsed.is_present("test-threads"), "test threads given but not set");
  }

  // Experimental settings stay off while locked.
  if (!unlocked) {
    // While locked, a given --shuffle-seed must have been refused earlier, so no seed may arrive
    // here, whether from the option or from the setting.
    check(!options.fail_fast && !options.exclude_expected_failures && !options.shuffle &&
              !options.shuffle_seed && !options.time_limits,
          "experimental option set while locked");
    check(!report_format_name(options.format).gated, "experimental format while locked");
  }
  // Either flag brings in the limits, but only --ensure-time enforces them.
  const bool timed = parsed.is_present("report-time") || parsed.is_present("ensure-time");
  check(options.time_limits.has_value() == timed, "time limits differ from the flags");
  if (options.time_limits) {
    check(options.time_limits->enforce == parsed.is_present("ensure-time"), "enforce differs");
    check_kind_limits(options.time_limits->unit, setting(input, TIME_UNIT_SETTING),
                      std::chrono::milliseconds(50));
    check_kind_limits(options.time_limits->integration, setting(input, TIME_INTEGRATION_SETTING),
                      std::chrono::milliseconds(500));
    check_kind_limits(options.time_limits->doc, setting(input, TIME_DOC_SETTING),
                      std::chrono::milliseconds(500));
  }

  // The seed: the option, else (unlocked) the setting.
  if (const std::optional<std::string> option = parsed.value_of("shuffle-seed")) {
    // Reading value() relies on the run having been accepted, which implies that the option's
    // number parsed.
    check(options.shuffle_seed == parse_decimal_u64(*option).value(), "seed differs from option");
  } else if (const std::optional<std::string> seed = setting(input, SHUFFLE_SEED_SETTING);
             unlocked && seed) {
    const auto number = parse_decimal_u64(*seed);
    check(number.ok() && options.shuffle_seed == number.value(), "seed differs from setting");
  } else {
    // Also covers a seed setting that exists while locked: it must be ignored, not used.
    check(!options.shuffle_seed, "seed without option or setting");
  }
  // Only the default is checked: without --format, --quiet selects terse and its absence selects
  // pretty.
  if (!parsed.is_present("format")) {
    check(
        options.format == (parsed.is_present("quiet") ? ReportFormat::Terse : ReportFormat::Pretty),
        "default format differs");
  }

  const std::optional<std::string> no_capture = setting(input, NOCAPTURE_SETTING);
  // Any setting value except "0" turns capture off, even an empty one. A setting of "0" does not
  // cancel either flag.
  check(options.no_capture == (parsed.is_present("no-capture") || parsed.is_present("nocapture") ||
                               (no_capture && *no_capture != "0")),
        "no_capture differs");

  const std::string_view warning = "warning: `--logfile` is deprecated";
  // The comparison is exact: the deprecation warning, without a line end, is all that a run with a
  // log path may write here, and other runs must write nothing.
  check(err.text() == (options.log_path ? warning : std::string_view()), "warning differs",
        err.text());
}

}  // namespace

// Runs the same arguments through the cutter alone and through the full resolution, then uses the
// cut result to judge the outcome. Each kind of outcome has its own rules on messages and on what
// the two sinks may hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split_input(data, size);
  const SettingsSnapshot settings = SettingsSnapshot::read(Environment::fixed(input.settings));

  const auto cut = parse_command_line(input.args);
  StringSink out;
  StringSink err;
  const RunOptionsOutcome outcome = parse_run_options(input.args, settings, out, err);

  // A failed cut has no parsed arguments to compare with, so this branch must return before
  // cut.value() is read.
  if (!cut.ok()) {
    check(matches_one(cut.error(), CUT_MESSAGES, input.args), "undocumented cut message",
          cut.error());
    check(outcome.kind == RunOptionsOutcome::Kind::Rejected && outcome.message == cut.error(),
          "cut failure not reported as is");
    check(out.text().empty() && err.text().empty(), "wrote while rejecting");
    return 0;
  }
  const ParsedArgs& parsed = cut.value();
  // "..." stands in for the program name when the argument list is empty.
  check(parsed.program_name == (input.args.empty() ? "..." : input.args.front()),
        "program name differs");

  switch (outcome.kind) {
    case RunOptionsOutcome::Kind::HelpShown: {
      // Help takes precedence: this case requires the flag, and the other three require its
      // absence, so a bad option or setting given along with it must not surface.
      check(parsed.is_present("help"), "help without -h");
      const std::string usage =
          "Usage: " + parsed.program_name + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
      check(out.text().starts_with(usage), "help does not start with the usage line");
      // The search starts after the usage line because the program name comes from the input and
      // may itself contain "--nocapture".
      check(out.text().find("--nocapture", usage.size()) == std::string::npos,
            "help shows the hidden row");
      check(err.text().empty(), "help wrote to the error sink");
      break;
    }
    case RunOptionsOutcome::Kind::Rejected:
      check(!parsed.is_present("help"), "rejected despite -h");
      check(matches_one(outcome.message, OPTION_MESSAGES, input.args),
            "undocumented option message", outcome.message);
      check(out.text().empty() && err.text().empty(), "wrote while rejecting");
      break;
    case RunOptionsOutcome::Kind::MalformedSetting: {
      check(!parsed.is_present("help"), "setting refused despite -h");
      // The settings that can be refused at this stage are experimental ones, so a refusal is
      // legitimate only once both unlocking conditions hold.
      check(parsed.value_of("Z") == "unstable-options" && setting(input, EXPERIMENTAL_SETTING),
            "experimental setting read while locked");
      const std::string& message = outcome.setting_error->message;
      check(documented_setting_message(message, input), "undocumented setting message", message);
      // Threshold messages are told apart by their beginnings; they may appear only when a timing
      // flag made the resolution read those settings.
      check((!message.starts_with("Duration") && !message.starts_with("Test execution")) ||
                parsed.is_present("report-time") || parsed.is_present("ensure-time"),
            "time thresholds read without their flags");
      // The option overrides the setting, so a malformed seed setting must go unread when
      // --shuffle-seed is given.
      check(!message.starts_with("TESTRUN_SHUFFLE_SEED") || !parsed.is_present("shuffle-seed"),
            "seed setting read despite the option");
      check(out.text().empty() && err.text().empty(), "wrote while refusing a setting");
      break;
    }
    case RunOptionsOutcome::Kind::Run:
      check(!parsed.is_present("help"), "ran despite -h");
      // Only the output sink must be empty here; the error sink may hold the log file warning,
      // which check_run compares.
      check(out.text().empty(), "wrote to the output sink while resolving");
      check_run(outcome.options, parsed, input, err);
      check_thread_count(outcome.options, input, settings);
      break;
  }
  return 0;
}

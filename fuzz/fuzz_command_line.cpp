// Command-line cutting and option resolution on arbitrary argument lists.
//
// Input layout: the first byte selects which environment settings exist (bit 0 the unlock
// setting, bit 1 the no-capture setting, bit 2 the shuffle setting); the rest is split at
// NUL bytes, the first pieces giving the selected settings' values in that order and the
// remaining pieces the argument list, program name first.
//
// The seed, thread-count and time-threshold settings are never set: a malformed value of
// those ends the process by design (an abort of the runner's thread, status 101), which
// here would be reported as the target exiting. With them absent, --report-time and
// --ensure-time resolve to the built-in thresholds and can be fuzzed freely.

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
#include "runner/options/command_line.hpp"
#include "runner/core/decimal_number.hpp"
#include "runner/core/environment.hpp"
#include "runner/options/parse_run_options.hpp"
#include "runner/options/setting_names.hpp"
#include "runner/core/byte_sink.hpp"
#include "runner/core/utf8.hpp"

namespace {

using namespace testrun;

// What may stand in a message's placeholder.
enum class Hole {
  None,
  ArgumentText,  // a piece of what the user typed
  OptionName,    // a long name of the parsing table, or "Z"
  GatedFlag,
  GatedFormat,
  NumberError,
};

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
constexpr std::string_view GATED_FORMATS[] = {"json", "junit"};
constexpr std::string_view NUMBER_ERRORS[] = {"cannot parse integer from empty string",
                                              "invalid digit found in string",
                                              "number too large to fit in target type"};

bool fills_hole(Hole hole, std::string_view text, const std::vector<std::string>& args) {
  switch (hole) {
    case Hole::None:
      return text.empty();
    case Hole::ArgumentText:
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
      return one_of(text, GATED_FORMATS);
    case Hole::NumberError:
      return one_of(text, NUMBER_ERRORS);
  }
  return false;
}

template <std::size_t N>
bool matches_one(std::string_view message, const MessagePattern (&patterns)[N],
                 const std::vector<std::string>& args) {
  for (const MessagePattern& p : patterns) {
    if (message.size() < p.before.size() + p.after.size() || !message.starts_with(p.before) ||
        !message.ends_with(p.after)) {
      continue;
    }
    const std::string_view hole =
        message.substr(p.before.size(), message.size() - p.before.size() - p.after.size());
    if (fills_hole(p.hole, hole, args))
      return true;
  }
  return false;
}

struct Input {
  std::map<std::string, std::string, std::less<>> settings;
  std::vector<std::string> args;
};

Input split_input(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (size == 0)
    return input;
  const std::uint8_t selector = data[0];
  std::vector<std::string> pieces;
  if (size > 1) {
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t start = 0;
    for (;;) {
      const std::size_t nul = rest.find('\0', start);
      pieces.emplace_back(rest.substr(start, nul - start));
      if (nul == std::string_view::npos)
        break;
      start = nul + 1;
    }
  }
  std::size_t next = 0;
  const std::string_view setting_names[] = {EXPERIMENTAL_SETTING, NOCAPTURE_SETTING,
                                            SHUFFLE_SETTING};
  for (std::size_t bit = 0; bit < 3; ++bit) {
    if ((selector >> bit & 1) == 0)
      continue;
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

void check_run(const RunOptions& options, const ParsedArgs& parsed, const Input& input,
               const StringSink& err) {
  const std::optional<std::string> z = parsed.value_of("Z");
  const bool unlocked = z == "unstable-options" && setting(input, EXPERIMENTAL_SETTING);
  check(!parsed.is_present("Z") || unlocked, "accepted -Z without unlocking");

  check(options.filters == parsed.free, "filters are not the free arguments");
  check(options.skip_filters == parsed.values_of("skip"), "skip filters differ");
  check(options.list == parsed.is_present("list"), "list flag differs");
  check(options.log_path == parsed.value_of("logfile"), "log path differs");
  check(options.run_tests == (!parsed.is_present("bench") || parsed.is_present("test")),
        "run_tests differs");

  if (options.test_threads) {
    check(*options.test_threads != 0, "zero test threads");
    const DecimalNumber number = parse_decimal_u64(parsed.value_of("test-threads").value());
    check(number.value == *options.test_threads, "test threads differ from the option");
  } else {
    check(!parsed.is_present("test-threads"), "test threads given but not set");
  }

  // Experimental settings stay off while locked.
  if (!unlocked) {
    check(!options.fail_fast && !options.force_run_in_process &&
              !options.exclude_expected_failures && !options.shuffle && !options.shuffle_seed &&
              !options.time_limits,
          "experimental option set while locked");
    check(options.format != ReportFormat::Json && options.format != ReportFormat::Junit,
          "experimental format while locked");
  }
  const bool timed = parsed.is_present("report-time") || parsed.is_present("ensure-time");
  check(options.time_limits.has_value() == timed, "time limits differ from the flags");
  if (options.time_limits) {
    check(options.time_limits->enforce == parsed.is_present("ensure-time"), "enforce differs");
  }
  if (!parsed.is_present("format")) {
    check(
        options.format == (parsed.is_present("quiet") ? ReportFormat::Terse : ReportFormat::Pretty),
        "default format differs");
  }

  const std::optional<std::string> no_capture = setting(input, NOCAPTURE_SETTING);
  check(options.no_capture == (parsed.is_present("no-capture") || parsed.is_present("nocapture") ||
                               (no_capture && *no_capture != "0")),
        "no_capture differs");

  const std::string_view warning = "warning: `--logfile` is deprecated";
  check(err.text() == (options.log_path ? warning : std::string_view()), "warning differs",
        err.text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split_input(data, size);
  const Environment env = Environment::fixed(input.settings);

  const CommandLineResult cut = parse_command_line(input.args);
  StringSink out;
  StringSink err;
  const RunOptionsOutcome outcome = parse_run_options(input.args, env, out, err);

  if (!cut.ok()) {
    check(matches_one(cut.error, CUT_MESSAGES, input.args), "undocumented cut message", cut.error);
    check(outcome.kind == RunOptionsOutcome::Kind::Rejected && outcome.message == cut.error,
          "cut failure not reported as is");
    check(out.text().empty() && err.text().empty(), "wrote while rejecting");
    return 0;
  }
  const ParsedArgs& parsed = *cut.args;
  check(parsed.program_name == (input.args.empty() ? "..." : input.args.front()),
        "program name differs");

  switch (outcome.kind) {
    case RunOptionsOutcome::Kind::HelpShown: {
      check(parsed.is_present("help"), "help without -h");
      const std::string usage =
          "Usage: " + parsed.program_name + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
      check(out.text().starts_with(usage), "help does not start with the usage line");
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
    case RunOptionsOutcome::Kind::Run:
      check(!parsed.is_present("help"), "ran despite -h");
      check(out.text().empty(), "wrote to the output sink while resolving");
      check_run(outcome.options, parsed, input, err);
      break;
  }
  return 0;
}

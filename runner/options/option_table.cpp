/*
 * Builds the option rows that a command line is matched against. Small builders make one row each,
 * frame_rows lists them in order, and cpp_rows rewrites that list in place for the C++
 * conventions. The parsing table is the visible one with a further row at its end. Row order
 * carries meaning: without -Z, experimental_unlock refuses the first gated row that was given, so
 * moving rows changes which refusal a user sees.
 */
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/settings_snapshot.hpp"
#include "runner/options/option_spec.hpp"
#include "runner/options/report_format_names.hpp"

namespace testrun {
namespace {

// A flag has an empty hint and takes no value; its rows start ungated, and gated() changes that
// afterwards.
OptionSpec flag(std::string short_name, std::string long_name, std::string description) {
  return {
      std::move(short_name), std::move(long_name), "", std::move(description), false, false, false};
}

OptionSpec option(std::string short_name, std::string long_name, std::string hint,
                  std::string description) {
  return {std::move(short_name),
          std::move(long_name),
          std::move(hint),
          std::move(description),
          true,
          false,
          false};
}

// Marks a row as experimental: the resolution refuses it unless -Z unstable-options is given.
OptionSpec gated(OptionSpec row) {
  // Only a mark: nothing is refused here. The row comes in by value, so the call can wrap flag()
  // or option() directly inside push_back.
  row.gated = true;
  return row;
}

std::string lines(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    // The newline goes before a part, and only once there is text, so the result never ends in
    // one: "a" and "b" give "a\nb".
    if (!text.empty()) {
      text += '\n';
    }
    text += part;
  }
  return text;
}

// The two help lines that name the three time-threshold settings.
std::string time_setting_lines() {
  std::string text = "`";
  text += TIME_UNIT_SETTING;
  text += "`, `";
  text += TIME_INTEGRATION_SETTING;
  // The break sits inside the text, so lines() takes this as one part and the help still shows two
  // lines.
  text += "` and\n`";
  text += TIME_DOC_SETTING;
  text += "` environment variables.";
  return text;
}

// "pretty|terse|..." from the formats' table.
std::string format_hint() {
  std::string hint;
  for (const ReportFormatName& row : REPORT_FORMAT_NAMES) {
    // The bar is written before every name but the first, giving pretty|terse|json|junit.
    if (!hint.empty())
      hint += '|';
    hint += row.name;
  }
  return hint;
}

// A line per format from the formats' table, the names padded to one column.
std::string format_help() {
  // The longest name sets the column; with "pretty" in the table that is 6.
  std::size_t width = 0;
  for (const ReportFormatName& row : REPORT_FORMAT_NAMES)
    width = std::max(width, row.name.size());
  std::string text = "Configure formatting of output:";
  for (const ReportFormatName& row : REPORT_FORMAT_NAMES) {
    // The loop runs by reference, so comparing addresses finds the first row. Its line follows the
    // heading's colon; each later row first closes the line before it with a semicolon, which
    // leaves the last line without one.
    if (&row != &REPORT_FORMAT_NAMES[0])
      text += ';';
    text += '\n';
    text += row.name;
    // The width is the maximum of these sizes, so the subtraction cannot wrap below zero: "terse"
    // gets 6 - 5 = 1 space, "pretty" none.
    text.append(width - row.name.size(), ' ');
    text += " = ";
    text += row.help;
  }
  return text;
}

// The rows of the frame's own conventions.
std::vector<OptionSpec> frame_rows() {
  std::vector<OptionSpec> table;
  table.push_back(flag("", "include-ignored", "Run ignored and not ignored tests"));
  table.push_back(flag("", "ignored", "Run only ignored tests"));
  table.push_back(gated(flag("", "force-run-in-process",
                             "Run tests inside this process even when the build is configured to "
                             "end the whole process on a failure")));
  table.push_back(
      gated(flag("", "exclude-should-panic", "Exclude tests marked as expected to fail")));
  // Matters only beside --bench: selection() runs tests unless --bench is given alone, so both
  // flags together run both kinds.
  table.push_back(flag("", "test", "Run tests and not benchmarks"));
  table.push_back(flag("", "bench", "Run benchmarks instead of tests"));
  table.push_back(flag("", "list", "List all tests and benchmarks"));
  table.push_back(gated(flag("", "fail-fast", "Don't start new tests after the first failure")));
  table.push_back(flag("h", "help", "Display this message"));
  table.push_back(option("", "logfile", "PATH", "Write logs to the specified file (deprecated)"));
  table.push_back(
      flag("", "no-capture", "don't capture stdout/stderr of each task, allow printing directly"));
  table.push_back(option("", "test-threads", "n_threads",
                         "Number of threads used for running tests in parallel"));
  OptionSpec skip = option("", "skip", "FILTER",
                           "Skip tests whose names contain FILTER (this flag can be used multiple "
                           "times)");
  // option() leaves this false, so the row is completed before it moves into the table.
  // selection() reads the filters with values_of, which returns them all.
  skip.repeatable = true;
  table.push_back(std::move(skip));
  table.push_back(flag("q", "quiet",
                       "Display one character per test instead of one line. Alias to "
                       "--format=terse"));
  table.push_back(flag("", "exact", "Exactly match filters rather than by substring"));
  table.push_back(
      option("", "color", "auto|always|never",
             lines({"Configure coloring of output:",
                    "auto   = colorize if stdout is a tty and tests are run on serially "
                    "(default);",
                    "always = always colorize output;", "never  = never colorize output;"})));
  // The row itself is ungated because pretty and terse need no unlock; report_format() refuses
  // json and junit by value instead. Hint and help both come from REPORT_FORMAT_NAMES, so a new
  // format shows up here by itself.
  table.push_back(option("", "format", format_hint(), format_help()));
  table.push_back(flag("", "show-output", "Show captured stdout of successful tests"));
  // This row has a short name only, and queries find it by the one character Z. The hint is also
  // the one value experimental_unlock accepts.
  table.push_back(option("Z", "", "unstable-options",
                         lines({"Enable the flags reserved for experimental use:",
                                "unstable-options = Allow use of experimental features"})));
  table.push_back(gated(flag(
      "", "report-time",
      lines({"Show execution time of each test.",
             "Threshold values for colorized output can be configured via", time_setting_lines(),
             "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.",
             "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn "
             "time",
             "is 0.5 seconds, and the critical time is 2 seconds.",
             "Not available for --format=terse"}))));
  table.push_back(gated(
      flag("", "ensure-time",
           lines({"Treat excess of the test execution time limit as error.",
                  "Threshold values for this option can be configured via", time_setting_lines(),
                  "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.",
                  "`CRITICAL_TIME` here means the limit that should not be exceeded by test."}))));
  table.push_back(gated(flag("", "shuffle", "Run tests in random order")));
  table.push_back(
      gated(option("", "shuffle-seed", "SEED",
                   "Run tests in random order; seed the random number generator with SEED")));
  return table;
}

// The rows the C++ conventions word differently, and the one they add.
void cpp_rows(std::vector<OptionSpec>& table) {
  // Clears the gate on every row, --report-time and --shuffle included, in step with
  // experimental_unlock, which unlocks everything under these conventions.
  for (OptionSpec& row : table) {
    row.gated = false;
    // Rows are found by name, so renaming one in frame_rows without changing it here would
    // silently keep the frame's wording.
    if (row.long_name == "skip")
      row.description =
          "Skip tests that FILTER matches as a name filter does (this flag can be used "
          "multiple times)";
    else if (row.long_name == "exact")
      row.description = "Exactly match filters without * or ? rather than by substring";
    else if (row.short_name == "Z")
      row.description = lines({"Accepted for scripts that pass it; changes nothing:",
                               "unstable-options = every option is available without it"});
  }
  // Added after the loop and only here. Under the frame's conventions no row has this name, so
  // value_of finds nothing and counts() falls back to 1 round.
  table.push_back(option("", "repeat", "N",
                         "Run the selected tests N times (reshuffled each round when shuffling)"));
}

}  // namespace

std::vector<OptionSpec> visible_option_table(Conventions conventions) {
  // A fresh table is built on each call, so cpp_rows can edit it without affecting other callers.
  std::vector<OptionSpec> table = frame_rows();
  if (conventions == Conventions::Cpp)
    cpp_rows(table);
  return table;
}

std::vector<OptionSpec> parsing_option_table(Conventions conventions) {
  // Starting from the visible table keeps the row order and the gates the same in both.
  std::vector<OptionSpec> table = visible_option_table(conventions);
  // Older spelling of --no-capture; accepted but not advertised.
  table.push_back(flag("", "nocapture", ""));
  return table;
}

}  // namespace testrun

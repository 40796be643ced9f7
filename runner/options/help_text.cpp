/*
 * Builds the help screen as one string: a usage line, an entry for each visible option, then
 * paragraphs on filters, general behaviour and test attributes. Option descriptions are wrapped
 * here into a right-hand column, while the paragraphs are constants with their line breaks already
 * in place. The conventions choose the option table as well as the first and last paragraphs;
 * those between are shared.
 */
#include "runner/options/help_text.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <vector>

#include "runner/core/byte_sink.hpp"
#include "runner/options/option_spec.hpp"

namespace testrun {
namespace {

// Together these end a description row at 78 characters, unless a single word is longer than 54.
constexpr std::size_t DESCRIPTION_COLUMN = 24;
constexpr std::size_t DESCRIPTION_WIDTH = 54;

// Counts UTF-8 characters by leaving out continuation bytes, so 0xC3 0xA9 counts as one. Counting
// bytes would pad rows with non-ASCII text too little and wrap them too early.
std::size_t character_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Greedy packing of each description line's words into rows of at most DESCRIPTION_WIDTH.
std::vector<std::string> description_rows(const std::string& description) {
  std::vector<std::string> rows;
  std::istringstream lines(description);
  std::string line;
  // Each line is packed on its own, so a '\n' in the description forces a new row. Reading by
  // words also folds runs of blanks into one space, and a blank line yields no row.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    std::string row;
    while (words >> word) {
      // The first word is taken whatever its length, so an overlong word gets a row to itself and
      // is not cut. The 1 below is the joining space: a row of 48 characters takes a word of 5 (54
      // in all) but not one of 6 (55).
      if (row.empty()) {
        row = word;
      } else if (character_count(row) + 1 + character_count(word) > DESCRIPTION_WIDTH) {
        rows.push_back(row);
        row = word;
      } else {
        row += ' ';
        row += word;
      }
    }
    if (!row.empty()) {
      rows.push_back(row);
    }
  }
  return rows;
}

std::string option_row(const OptionSpec& row_spec, bool table_has_short_names) {
  std::string row = "    ";
  if (!row_spec.short_name.empty()) {
    row += '-';
    row += row_spec.short_name;
    row += row_spec.long_name.empty() ? " " : ", ";
  } else if (table_has_short_names) {
    // As wide as `-x, `, so that long names line up whether or not their row has a short one.
    row += "    ";
  }
  if (!row_spec.long_name.empty()) {
    row += "--";
    row += row_spec.long_name;
    row += ' ';
  }
  if (row_spec.takes_value) {
    row += row_spec.hint;
  }

  const std::string indent(DESCRIPTION_COLUMN, ' ');
  const std::size_t width = character_count(row);
  // A left part of 23 characters still gets one space before its description. From 24 on the
  // description starts on the next line, indented to the same column.
  if (width < DESCRIPTION_COLUMN) {
    row.append(DESCRIPTION_COLUMN - width, ' ');
  } else {
    row += '\n';
    row += indent;
  }

  bool first = true;
  // Line breaks go before the later rows only, so the entry ends without one and help_text puts
  // them between entries.
  for (const std::string& line : description_rows(row_spec.description)) {
    if (!first) {
      row += '\n';
      row += indent;
    }
    row += line;
    first = false;
  }
  return row;
}

constexpr std::string_view FRAME_FILTER_PARAGRAPH =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.";

constexpr std::string_view CPP_FILTER_PARAGRAPH =
    "The FILTER string is tested against the name of all tests: with * or ? it is\n"
    "a glob that must match the whole name, [TAG] selects the tests carrying the\n"
    "tag (globs allowed inside the brackets), and any other filter selects the\n"
    "tests whose names contain it. Multiple filter strings may be passed, which\n"
    "will run all tests matching any of the filters. Filters that select no test\n"
    "fail the run, unless TESTRUN_ALLOW_EMPTY is set to a value other than \"0\".";

constexpr std::string_view FRAME_ATTRIBUTES_PARAGRAPH =
    "Test Attributes:\n"
    "\n"
    "    `body` of a TestDescriptor - a registered function taking no arguments,\n"
    "        run as a test.\n"
    "    `bench` of a TestDescriptor - a registered function taking one timing\n"
    "        argument, run as a benchmark.\n"
    "    `expected_failure = ExpectedFailure::yes()` - the test passes only if it\n"
    "        aborts; `ExpectedFailure::with_message(\"text\")` also requires the\n"
    "        abort message to contain \"text\".\n"
    "    `ignore = true` - the test is skipped unless run with --ignored or\n"
    "        --include-ignored.";

constexpr std::string_view CPP_ATTRIBUTES_PARAGRAPH =
    "Test Attributes:\n"
    "\n"
    "    `TEST(\"name\") { ... }` - a test; `BENCH(\"name\", bencher)` - a benchmark.\n"
    "    `testrun::should_fail()` - the test passes only if it fails;\n"
    "        `testrun::should_fail(\"text\")` also requires its message to contain\n"
    "        \"text\".\n"
    "    `testrun::ignore(\"reason\")` - the test is skipped unless run with --ignored\n"
    "        or --include-ignored.\n"
    "    `testrun::tags(\"db\", \"slow\")` - the test carries these tags, which [db]\n"
    "        selects.";

// The comma after each paragraph matters: adjacent literals join, so leaving one out would merge
// two paragraphs without a blank line.
constexpr std::string_view MIDDLE_PARAGRAPHS[] = {

    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).",

    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.",

    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.",
};

}  // namespace

std::string help_text(std::string_view program_name, Conventions conventions) {
  // A fresh copy of the visible table: hidden rows never reach the help.
  const std::vector<OptionSpec> table = visible_option_table(conventions);
  // One short name anywhere in the table is enough to indent the rows without one; a table with
  // none gets no gap.
  const bool has_short_names =
      std::any_of(table.begin(), table.end(),
                  [](const OptionSpec& row_spec) { return !row_spec.short_name.empty(); });

  std::string text = "Usage: ";
  text += program_name;
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      text += '\n';
    }
    text += option_row(table[i], has_short_names);
  }
  const bool cpp = conventions == Conventions::Cpp;
  // The last entry has no line break of its own, so these three end its line and leave two blank
  // ones.
  text += "\n\n\n";
  text += cpp ? CPP_FILTER_PARAGRAPH : FRAME_FILTER_PARAGRAPH;
  // Separators go in front and no paragraph ends in a line break, so one blank line stands between
  // paragraphs and a single break closes the text.
  for (const std::string_view paragraph : MIDDLE_PARAGRAPHS) {
    text += "\n\n";
    text += paragraph;
  }
  text += "\n\n";
  text += cpp ? CPP_ATTRIBUTES_PARAGRAPH : FRAME_ATTRIBUTES_PARAGRAPH;
  text += '\n';
  return text;
}

void print_help(std::string_view program_name, Conventions conventions) {
  FdSink out(STDOUT_FILENO);
  // The text is complete before the sink is asked to write, so a failure while building it prints
  // nothing.
  out.write(help_text(program_name, conventions));
}

}  // namespace testrun

/*
 * Turns run events into console lines. With one test at a time, test_started prints the lead-in
 * and test_finished completes that same line with the status; in parallel, test_finished prints
 * both together, so that running tests cannot split a line. The two flags line_open_ and
 * lead_in_owed_ carry the state of the line from one call to the next. run_finished comes last and
 * prints the collected sections, then the result line.
 */
#include "runner/reports/pretty_writer.hpp"

#include <string>

#include "runner/reports/bench_summary.hpp"
#include "runner/reports/console_report.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/reports/seconds_text.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun {
namespace {

// Only a count of one stays singular: 0 gives "0 tests", 1 gives "1 test", 2 gives "2 tests".
std::string count_phrase(std::size_t count, std::string_view noun) {
  std::string phrase = std::to_string(count) + " ";
  phrase += noun;
  if (count != 1)
    phrase += 's';
  return phrase;
}

}  // namespace

PrettyWriter::PrettyWriter(ReportOutput sink, ConsoleLayout layout, bool show_output,
                           std::optional<TimeLimitSettings> time_limits)
    : sink_(std::move(sink)),
      layout_(layout),
      show_output_(show_output),
      time_limits_(std::move(time_limits)) {}

void PrettyWriter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  put_text(sink_, discovered_line(test.name, kind_word));
}

void PrettyWriter::discovery_finished(const DiscoveryCounts& counts) {
  // The blank line sets the totals apart from the names listed above them; with nothing listed
  // there is nothing to set apart.
  if (counts.tests != 0 || counts.benchmarks != 0)
    put_text(sink_, "\n");
  put_text(sink_, count_phrase(counts.tests, "test") + ", " +
                      count_phrase(counts.benchmarks, "benchmark") + "\n");
}

void PrettyWriter::run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  put_text(sink_, running_line(test_count, shuffle_seed));
}

void PrettyWriter::test_started(const TestDescriptor& test) {
  // With one test at a time the user sees which test is running.
  if (!layout_.parallel) {
    put_lead_in(sink_, test, layout_.pad_width);
    // Set while the cursor waits behind the lead-in. If console_line_broken() is called in that
    // time, it copies this flag, and test_finished then prints the lead-in again.
    line_open_ = true;
  }
}

void PrettyWriter::test_timed_out(const TestDescriptor& test) {
  put_text(sink_, long_running_line(test.name, layout_.long_running_notice));
}

void PrettyWriter::test_finished(const CompletedTest& result) {
  const TestDescriptor& test = result.descriptor;
  ConsoleLine line(sink_, layout_.colour_on);
  // In parallel no lead-in has been printed yet; with one test at a time it is repeated only when
  // other output has broken the line since.
  if (layout_.parallel || lead_in_owed_)
    line.text(lead_in_text(test, layout_.pad_width));
  // Both flags are cleared before the next test, so that a break between two tests does not make
  // the next one repeat its lead-in.
  line_open_ = false;
  lead_in_owed_ = false;
  put_status(line, test, result.outcome);
  // put_time dereferences time_limits_ without a check of its own and relies on this condition.
  if (time_limits_ && result.exec_time)
    put_time(line, test, *result.exec_time);
  line.text("\n");
  line.finish();
}

void PrettyWriter::put_status(ConsoleLine& line, const TestDescriptor& test,
                              const TestOutcome& outcome) {
  using Kind = TestOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Ok:
      line.word("ok", colour::GREEN);
      return;
    case Kind::Failed:
    case Kind::FailedWithMessage:
      line.word("FAILED", colour::RED);
      return;
    case Kind::Ignored:
      if (test.ignore_message) {
        line.word("ignored, " + *test.ignore_message, colour::YELLOW);
      } else {
        line.word("ignored", colour::YELLOW);
      }
      return;
    case Kind::TimeLimitExceeded:
      line.word("FAILED (time limit exceeded)", colour::RED);
      return;
    case Kind::Benchmarked:
      line.word("bench", colour::CYAN);
      line.text(": " + bench_summary_text(outcome.bench_samples));
      return;
  }
}

void PrettyWriter::put_time(ConsoleLine& line, const TestDescriptor& test, Duration time) {
  const std::string text = " <" + test_time_text(time) + ">";
  // The critical limit is tried first, so a time that reaches both limits is red, not yellow.
  // Without colour neither limit is looked at and the time is plain text.
  if (layout_.colour_on && reaches_critical(*time_limits_, test, time)) {
    line.word(text, colour::RED);
  } else if (layout_.colour_on && reaches_warn(*time_limits_, test, time)) {
    line.word(text, colour::YELLOW);
  } else {
    line.text(text);
  }
}

bool PrettyWriter::run_finished(const RunState& state) {
  if (show_output_)
    put_section(sink_, state.successes, "successes");
  if (state.failed != 0) {
    if (!state.failures.empty())
      put_section(sink_, state.failures, "failures");
    if (!state.time_failures.empty()) {
      put_section(sink_, state.time_failures, "failures (time limit exceeded)");
    }
  }
  // Comes after the sections, so that long test output does not scroll the verdict away.
  put_result_line(sink_, layout_.colour_on, state);
  return state.all_passed();
}

}  // namespace testrun

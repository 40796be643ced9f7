/*
 * Writes the compact console report as results arrive. Passing and ignored tests leave one mark
 * each on a shared line, while failures and benchmarks get text of their own. Two counters drive
 * the layout: one for the results shown so far, one for the marks on the open line. run_started
 * must come first, because it sets the total that each progress count is measured against. At the
 * end the kept outputs and the result line are written from the run state.
 */
#include "runner/reports/terse_writer.hpp"

#include <string>

#include "runner/reports/bench_summary.hpp"
#include "runner/reports/console_report.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun {
namespace {

// A full line holds 87 result characters and its count.
constexpr std::uint64_t MARKS_PER_LINE = 87;

}  // namespace

TerseWriter::TerseWriter(ReportOutput sink, ConsoleLayout layout, bool show_output)
    : sink_(std::move(sink)), layout_(layout), show_output_(show_output) {}

void TerseWriter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  put_text(sink_, discovered_line(test.name, kind_word));
}

void TerseWriter::run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  planned_total_ = test_count;
  put_text(sink_, running_line(test_count, shuffle_seed));
}

void TerseWriter::test_started(const TestDescriptor& test) {
  // In a parallel run other results could land between a lead-in and its result, so nothing is
  // written at the start there.
  if (!layout_.parallel && test.pad_name)
    put_lead_in(sink_, test, layout_.pad_width);
}

void TerseWriter::test_timed_out(const TestDescriptor& test) {
  put_text(sink_, long_running_line(test.name, layout_.long_running_notice));
}

void TerseWriter::test_finished(const CompletedTest& result) {
  using Kind = TestOutcome::Kind;
  const TestDescriptor& test = result.descriptor;
  switch (result.outcome.kind) {
    case Kind::Ok:
      put_word(sink_, layout_.colour_on, ".", colour::GREEN);
      count_mark();
      return;
    case Kind::Ignored:
      put_word(sink_, layout_.colour_on, "i", colour::YELLOW);
      count_mark();
      return;
    case Kind::Failed:
    case Kind::FailedWithMessage:
    case Kind::TimeLimitExceeded:
      // A failure stands on a line of its own, and no line holds only a count.
      if (line_marks_ != 0)
        put_progress();
      // A failure counts as a result but leaves no mark on a line: three dots and then a failure
      // in a run of 10 give "... 3/10", the failure's line, and a count of 4 with an empty line.
      ++results_shown_;
      {
        ConsoleLine line(sink_, layout_.colour_on);
        line.text(test.name);
        line.text(" --- ");
        line.word("FAILED", colour::RED);
        line.text("\n");
        line.finish();
      }
      return;
    case Kind::Benchmarked:
      // test_started skipped the lead-in in a parallel run, so it is written together with the
      // result.
      if (layout_.parallel)
        put_lead_in(sink_, test, layout_.pad_width);
      put_word(sink_, layout_.colour_on, "bench", colour::CYAN);
      put_text(sink_, ": " + bench_summary_text(result.outcome.bench_samples) + "\n");
      return;
  }
}

void TerseWriter::count_mark() {
  ++results_shown_;
  ++line_marks_;
  // The 87th mark gives 87 % 88 == 87 and ends the line, for example with " 87/200"; put_progress
  // then sets the line's marks back to 0.
  if (line_marks_ % (MARKS_PER_LINE + 1) == MARKS_PER_LINE)
    put_progress();
}

void TerseWriter::put_progress() {
  put_text(sink_,
           " " + std::to_string(results_shown_) + "/" + std::to_string(planned_total_) + "\n");
  line_marks_ = 0;
}

bool TerseWriter::run_finished(const RunState& state) {
  if (show_output_)
    put_section(sink_, state.successes, "successes");
  // Time-limit failures have no section of their own here; the failures section still
  // opens so that the run's failure is visible above the result line.
  if (state.failed != 0)
    put_section(sink_, state.failures, "failures");
  put_result_line(sink_, layout_.colour_on, state);
  // A run of a single ignored test also shows why it was ignored, if the test gives a message.
  if (planned_total_ == 1 && state.ignores.size() == 1 &&
      state.ignores.front().first.ignore_message) {
    const TestDescriptor& only = state.ignores.front().first;
    put_text(sink_, "test: " + only.name + ", ignore_message: " + *only.ignore_message + "\n\n");
  }
  return state.all_passed();
}

}  // namespace testrun

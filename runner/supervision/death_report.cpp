/*
 * Finishes the report of a test process that ended before it had reported everything. Tests with a
 * start on record or a begun body mark are gathered, described for blame() and reported by its
 * verdicts; the remaining planned tests are then reported as not run. The reported flags of the
 * followed run tie the steps together: each step sets them for the planned tests it reports, so
 * that no later step reports those again. Descriptors and outputs are moved along the way, so a
 * gathered test can be reported only once.
 */
#include "runner/supervision/death_report.hpp"

#include <algorithm>

#include "runner/execution/abort.hpp"
#include "runner/execution/backtrace_text.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/supervision/blame.hpp"

namespace testrun {
namespace {

// The failure entry of a run whose process ended while no test ran.
constexpr std::string_view PROCESS_ENTRY_NAME = "(test process)";

}  // namespace

std::int64_t body_mark_of(const SupervisionBoard& board, const RunPlan& plan,
                          std::size_t run_index) {
  // An index beyond the board's slots has no mark to read and counts as not started.
  if (run_index >= plan.board_slots())
    return body_mark::NOT_STARTED;
  return board.body_marks()[run_index].load(std::memory_order_acquire);
}

// Collects the tests that need a verdict from two sources: the starts that were followed, with the
// output gathered for them, and then the board, for bodies that began without a start on record.
// It empties run.running, so a second call would find only the board's tests and lose the gathered
// outputs.
std::vector<FollowedRun::Running> unreported_at_end(FollowedRun& run, const SupervisionBoard& board,
                                                    const RunOptions& options,
                                                    const RunPlan& plan) {
  const std::vector<bool>& reported = run.reported;
  std::vector<FollowedRun::Running> unreported;
  for (FollowedRun::Running& r : run.running) {
    if (!reported[r.run_index])
      unreported.push_back(std::move(r));
  }
  run.running.clear();
  for (const auto* list : {&plan.tests, &plan.benchmarks}) {
    for (const PlannedTest& planned : *list) {
      const bool listed = std::any_of(
          unreported.begin(), unreported.end(),
          [&](const FollowedRun::Running& r) { return r.run_index == planned.run_index; });
      // Tests added here come with no captured output, since no start of theirs was followed.
      if (!listed && !reported[planned.run_index] &&
          body_mark_of(board, plan, planned.run_index) != body_mark::NOT_STARTED)
        unreported.push_back({planned.run_index, prepared_test(options, *planned.test), {}, false});
    }
  }
  return unreported;
}

// Builds the input of blame() in the order of `unreported`, which callers rely on to match
// verdicts to tests by position. Names are copied, so the descriptors can be moved away
// afterwards.
std::vector<TestAtEnd> tests_at_end(const FollowedRun& run,
                                    const std::vector<FollowedRun::Running>& unreported,
                                    const SupervisionBoard& board, const RunPlan& plan) {
  // The frames the dying thread left are its test's; named here, where the program's
  // code lies at the same addresses as in the test process, forked from this one.
  const std::optional<DyingNote> dying =
      read_dying_note(board.dying_body.load(std::memory_order_acquire));
  const BacktraceStyle style = backtrace_style();
  std::vector<TestAtEnd> at_end;
  at_end.reserve(unreported.size());
  for (const FollowedRun::Running& r : unreported) {
    TestAtEnd test(r.test.name, body_mark_of(board, plan, r.run_index));
    test.decided = run.decided.contains(r.run_index);
    if (!r.test.source_path.empty())
      test.site = site_text(r.test.source_path, r.test.start_line, r.test.start_col);
    // Only the test whose body the dying thread ran gets frames; the other tests keep an empty
    // text.
    if (style != BacktraceStyle::Off && dying && dying->body == r.run_index) {
      const std::vector<void*> frames = board.crash.written();
      if (!frames.empty())
        test.frames = crash_backtrace_text(frames, board.crash.interrupted.load(),
                                           style == BacktraceStyle::Full);
    }
    at_end.push_back(std::move(test));
  }
  return at_end;
}

// Reports a test that blame() judged as passed, failed or decided; not-run verdicts are handled by
// the caller. A decided failure is reported from its worker's own record, with that record's
// result and output place, and not from the cause of the death.
void report_judged(ReportReplica& replica, FollowedRun& run, FollowedRun::Running& test,
                   const Verdict& verdict) {
  if (const auto decided = run.decided.find(test.run_index);
      verdict.kind == Verdict::Kind::Decided && decided != run.decided.end()) {
    // The record is moved out first, because erasing the entry destroys it.
    TestFinishedRecord told = std::move(decided->second);
    run.decided.erase(decided);
    run.reported[test.run_index] = true;
    replica.report_result(std::move(told.result), false, test.benchmark, told.output_place);
    return;
  }
  TestOutcome outcome = verdict.kind == Verdict::Kind::Passed
                            ? TestOutcome::ok()
                            : TestOutcome::failed_with_message(verdict.message);
  // Set before the test is reported, so that report_left_as_not_run passes over it.
  run.reported[test.run_index] = true;
  replica.report_result(CompletedTest{test.run_index, std::move(test.test), std::move(outcome),
                                      std::nullopt, std::move(test.output)},
                        false, test.benchmark);
}

void report_process_failure(ReportReplica& replica, const std::string& message) {
  TestDescriptor process_entry;
  process_entry.name = PROCESS_ENTRY_NAME;
  // This entry is not one of the planned tests, so the total grows with it: a plan of 5 runs ends
  // with a total of 6. For the same reason no reported flag is set.
  ++replica.state().total;
  replica.report_result(
      CompletedTest{0, process_entry, TestOutcome::failed_with_message(message), std::nullopt, {}},
      false, true);
}

// Gives each planned test that is still unreported an ignored result with `reason`. It must run
// after the verdicts are reported, or a test that was cut off or had failed would be listed as not
// run.
void report_left_as_not_run(ReportReplica& replica, FollowedRun& run, const RunOptions& options,
                            const RunPlan& plan, std::string_view reason) {
  for (const auto* list : {&plan.tests, &plan.benchmarks}) {
    for (const PlannedTest& planned : *list) {
      if (run.reported[planned.run_index])
        continue;
      CompletedTest result = not_run_result(prepared_test(options, *planned.test), reason);
      result.run_index = planned.run_index;
      run.reported[planned.run_index] = true;
      replica.report_result(std::move(result), true, false);
    }
  }
}

void complete_report(ReportReplica& replica, FollowedRun& run, const SupervisionBoard& board,
                     const RunOptions& options, const RunPlan& plan, const EndCause& cause,
                     std::chrono::steady_clock::time_point run_start, std::string_view not_run) {
  replica.begin_completing(options.log_path);
  RunState& state = replica.state();
  // If the process ended before its run start was followed, the totals and the opening line come
  // from the plan, so that the results below still have a start before them.
  if (!run.run_started) {
    state.total = plan.runs;
    state.filtered_out = plan.filtered_out();
    replica.report([&](ReportWriter& writer) { writer.run_started(plan.runs, plan.seed); });
  }
  std::vector<FollowedRun::Running> unreported = unreported_at_end(run, board, options, plan);
  // Verdict i belongs to unreported[i], as both steps keep the order. blame() never asks for
  // another run, so each test gets its final result here.
  const Blame verdicts = blame(tests_at_end(run, unreported, board, plan), cause);
  for (std::size_t i = 0; i < unreported.size(); ++i) {
    FollowedRun::Running& r = unreported[i];
    const Verdict& verdict = verdicts.tests[i];
    if (verdict.kind != Verdict::Kind::NotRun) {
      report_judged(replica, run, r, verdict);
      continue;
    }
    // The verdict's message is the not-run reason here, and it tells a test that never started
    // from one that did not finish.
    CompletedTest result = not_run_result(std::move(r.test), verdict.message);
    result.run_index = r.run_index;
    run.reported[r.run_index] = true;
    replica.report_result(std::move(result), true, false);
  }
  if (verdicts.process_failure)
    report_process_failure(replica, *verdicts.process_failure);
  report_left_as_not_run(replica, run, options, plan, not_run);
  // Set before finish_report so that the end of the report can show it; the time covers the whole
  // run, including the death and the reporting above.
  state.exec_time = std::chrono::steady_clock::now() - run_start;
  replica.finish_report();
}

}  // namespace testrun

/*
 * Decides, after a supervised test process died, which results to report and what the next process
 * runs. report_death turns the blame verdicts into reported results or queued suspects; next_plan
 * then picks from the whole plan what is still unreported, and takes suspects one at a time once
 * nothing else is left. Both work from the reported flags in the followed run, so report_death has
 * to come before next_plan for the same end. The batch kept here is the plan last handed out,
 * which lets the questions about a batch concern the process that just ended.
 */
#include "runner/supervision/restart_planning.hpp"

#include <algorithm>

#include "runner/core/settings_snapshot.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/supervision/blame.hpp"
#include "runner/supervision/death_report.hpp"
#include "runner/supervision/run_ending.hpp"

namespace testrun {
namespace {

std::vector<std::size_t> run_indices(const RunPlan& plan) {
  std::vector<std::size_t> batch;
  for (const auto* list : {&plan.tests, &plan.benchmarks}) {
    for (const PlannedTest& planned : *list)
      batch.push_back(planned.run_index);
  }
  return batch;
}

// Where among the unreported the test known to have brought the end about is, by what
// the supervisor saw or the dying thread noted. By run index where it is known (a test
// run twice has one name and two runs); by name only for an exit whose run the process
// could not tell.
std::optional<std::size_t> culprit(const std::vector<FollowedRun::Running>& unreported,
                                   const WaitedEnd& end, const FollowedRun& run) {
  const EndFacts& facts = end.facts;
  // An overrun outranks an exit: the exit's test name is dropped and the overrun test's run index
  // is taken instead.
  std::optional<std::string> named_test = facts.overran_test ? std::nullopt : facts.exit_test;
  std::optional<std::size_t> named_index = facts.overran_test ? end.overran_run : run.exit_run;
  // The dying thread's note counts only when neither source gave an index. Once it gives one, the
  // name is no longer compared.
  if (!named_index && end.dying_note)
    named_index = end.dying_note->body;
  for (std::size_t i = 0; i < unreported.size(); ++i) {
    const FollowedRun::Running& r = unreported[i];
    // For a test run as 3 and again as 7, index 7 matches only the second run; a bare name would
    // match whichever comes first in the list.
    if ((named_index && r.run_index == *named_index) ||
        (!named_index && named_test && r.test.name == *named_test))
      return i;
  }
  return std::nullopt;
}

}  // namespace

RestartPlanning::RestartPlanning(const RunOptions& options, const RunPlan& plan,
                                 const SupervisionBoard& board)
    : options_(options), plan_(plan), board_(board), batch_(run_indices(plan)) {}

bool RestartPlanning::may_go_on(const EndFacts& facts) const {
  return options_.max_restarts > 0 && !options_.fail_fast && !facts.interrupted_by &&
         facts.own_reason.empty() && !facts.launcher_timeout;
}

bool RestartPlanning::batch_reported(const FollowedRun& run) const {
  return std::all_of(batch_.begin(), batch_.end(), [&](std::size_t i) { return run.reported[i]; });
}

bool RestartPlanning::began_a_test(const FollowedRun& run) const {
  // A test reported started whose body never began does not count: the process may have
  // died starting its thread.
  return std::any_of(batch_.begin(), batch_.end(), [&](std::size_t run_index) {
    // Either sign is enough: a result that arrived, or a body mark that moved on although no
    // result did.
    return run.reported[run_index] ||
           body_mark_of(board_, plan_, run_index) != body_mark::NOT_STARTED;
  });
}

void RestartPlanning::report_death(const WaitedEnd& end, const EndCause& cause,
                                   ReportReplica& replica, FollowedRun& run) {
  // Done once, at the first death, and before anything below is reported, so that the judged
  // results reach standard output and the log.
  if (!continued_) {
    replica.take_over_console(board_);
    replica.begin_completing(options_.log_path);
    continued_ = true;
  }
  write_error_line(cause);
  std::vector<FollowedRun::Running> unreported = unreported_at_end(run, board_, options_, plan_);
  // The verdicts are read by position in `unreported`, and the culprit is a position in it too, so
  // the list must not change before the loop ends.
  const Blame verdicts = blame_and_go_on(tests_at_end(run, unreported, board_, plan_), cause,
                                         culprit(unreported, end, run));
  for (std::size_t i = 0; i < unreported.size(); ++i) {
    const Verdict& verdict = verdicts.tests[i];
    switch (verdict.kind) {
      // Nothing is recorded for these two: still unreported and not a suspect, the test passes the
      // first filter in next_plan.
      case Verdict::Kind::RunAgain:
      case Verdict::Kind::NotRun:
        break;
      case Verdict::Kind::Suspect:
        suspects_.push_back(unreported[i].run_index);
        break;
      case Verdict::Kind::Passed:
      case Verdict::Kind::Failed:
      case Verdict::Kind::Decided:
        report_judged(replica, run, unreported[i], verdict);
        break;
    }
  }
  if (verdicts.process_failure)
    report_process_failure(replica, *verdicts.process_failure);
}

std::optional<RunPlan> RestartPlanning::next_plan(ReportReplica& replica, FollowedRun& run) {
  // The filter starts from the whole plan, not from the last batch. With runs 0 to 4, where 0 and
  // 1 are reported and 2 is a suspect, it gives 3 and 4; once those are reported, 2 follows alone.
  RunPlan next = plan_.only([&](std::size_t run_index) {
    return !run.reported[run_index] &&
           std::find(suspects_.begin(), suspects_.end(), run_index) == suspects_.end();
  });
  if (next.tests.empty() && next.benchmarks.empty() && !suspects_.empty()) {
    // A suspect runs alone: if it dies again, it is the culprit.
    const std::size_t suspect = suspects_.front();
    suspects_.pop_front();
    next = plan_.only([&](std::size_t run_index) { return run_index == suspect; });
  }
  if (next.tests.empty() && next.benchmarks.empty())
    return std::nullopt;
  // Asked only when something is left to run. With a limit of 2, two plans are handed out and a
  // third call reports the rest, including a suspect just taken off the queue.
  if (restarts_ >= options_.max_restarts) {
    // No more fresh processes: what is left is not run, and says why.
    report_not_run(cap_reason(), replica, run);
    return std::nullopt;
  }
  ++restarts_;
  batch_ = run_indices(next);
  return next;
}

void RestartPlanning::report_not_run(const std::string& reason, ReportReplica& replica,
                                     FollowedRun& run) {
  report_left_as_not_run(replica, run, options_, plan_, reason);
  // The queue is not checked against the reported flags, so a suspect left in it would be planned
  // again after being reported.
  suspects_.clear();
}

std::string RestartPlanning::cap_reason() const {
  return "not run: the test process ended before this test started, and " +
         std::string(MAX_RESTARTS_SETTING) + " (" + std::to_string(options_.max_restarts) +
         ") fresh test processes were started already";
}

std::string RestartPlanning::not_run_reason_at_end(const EndFacts& facts, bool stalled) const {
  if (!facts.interrupted_by && facts.own_reason.empty() && !facts.launcher_timeout) {
    if (stalled)
      return "not run: the test process ended before this test started, and so did a "
             "fresh test process before it began any test";
    // A stalled process is named before the cap when both hold. A limit of 0 keeps the general
    // reason, as no fresh process was ever allowed.
    if (options_.max_restarts > 0 && restarts_ >= options_.max_restarts)
      return cap_reason();
  }
  return std::string(NOT_RUN_REASON);
}

}  // namespace testrun

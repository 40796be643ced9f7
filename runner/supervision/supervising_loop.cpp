/*
 * Follows one test process at a time and settles what its end means for the run. follow waits for
 * the process, then hands its end to end_first, or to end_continued once a death has been gone on
 * from. Each of them either returns the plan for a fresh process or ends this process through the
 * run's ending. The record of results, the report copy and the restart planning last across
 * processes, while the waiting and the leftovers belong to one process.
 */
#include "runner/supervision/supervising_loop.hpp"

#include "runner/core/exit_status.hpp"
#include "runner/supervision/process_status.hpp"

namespace testrun {

// The ending starts its clock when it is built here, so the time of a continued run spans all its
// test processes.
RunSupervisor::RunSupervisor(const RunOptions& options,
                             const std::vector<TestDescriptor>& registered, const RunPlan& plan,
                             std::unique_ptr<ReportFiles> files, SupervisionBoard& board,
                             SharedOutputs* outputs, int wake_fd)
    : options_(options),
      plan_(plan),
      board_(board),
      wake_fd_(wake_fd),
      replica_(options, registered, std::move(files), outputs),
      ending_(options, plan, board, replica_),
      going_on_(options, plan, board) {}

std::optional<RunPlan> RunSupervisor::follow(pid_t pid, int events_fd,
                                             std::chrono::system_clock::time_point started,
                                             void* handle, void* job) {
  // Replaced for each process but kept after this call returns, because cannot_go_on still needs
  // both to close the run.
  waiting_.emplace(options_, plan_, board_, wake_fd_, WatchedProcess{pid, handle, job});
  leftovers_.emplace(pid, started);
  TestProcessFollower follower(events_fd, board_, options_, plan_, replica_, *leftovers_, run_,
                               going_on_.continued());
  WaitedEnd end = waiting_->wait(follower);
  if (going_on_.continued())
    return end_continued(std::move(end));
  return end_first(std::move(end), follower.broken());
}

std::optional<RunPlan> RunSupervisor::end_first(WaitedEnd end, bool link_broken) {
  EndFacts& facts = end.facts;
  const EndVerdict verdict = decide_end(ending_.what_was_seen(facts, run_, link_broken));
  if (verdict.closing_believed)
    replica_.finish_files();
  if (verdict.own_ending) {
    // The test process ended its own way and said so, on the console too; the report
    // files are this process's to finish.
    facts.own_reason = std::string(board_.reason_text());
    // Files still held here lack their closing part. The console is closed first, so that
    // completing them does not write the console report a second time.
    if (!verdict.closing_believed && replica_.has_files()) {
      replica_.close_console();
      ending_.complete(run_, describe_end(facts));
    }
    finish(verdict.status, facts);
  }
  // finish does not return, so what gets past this point is a death.
  if (!verdict.death)
    finish(verdict.status, facts);
  const EndCause cause = describe_end(facts);
  // A report whose closing part had begun is left as it is.
  if (!verdict.closing_believed && going_on_.may_go_on(facts))
    return go_on(end, cause);
  // Going on would have taken the console over in report_death; a run that stops here must do it
  // before the report is completed.
  if (!verdict.closing_believed)
    replica_.take_over_console(board_);
  write_error_line(cause);
  if (!verdict.closing_believed)
    ending_.complete(run_, cause);
  finish(verdict.status, facts);
}

std::optional<RunPlan> RunSupervisor::end_continued(WaitedEnd end) {
  EndFacts& facts = end.facts;
  const bool exited = exited_on_its_own(facts.wait_status);
  const std::string_view own_reason = board_.reason_text();
  // An own ending without a reason is an ordinary exit and is judged by its batch below.
  if (ending_.says_own_ending(facts.wait_status) && !own_reason.empty()) {
    // An error of the runner's own ends the run as it would have in the first process.
    facts.own_reason = std::string(own_reason);
    complete_and_finish(facts, describe_end(facts));
  }
  // The exit status itself is not asked: a batch with a failed test may exit nonzero and the run
  // still moves to its next plan, since the final status comes from the counted results.
  if (exited && going_on_.batch_reported(run_) && !facts.interrupted_by) {
    leftovers_->clean_up();
    return next_plan_or_close(facts);
  }
  const EndCause cause = describe_end(facts);
  const bool stalled = !going_on_.began_a_test(run_);
  if (going_on_.may_go_on(facts) && !stalled)
    return go_on(end, cause);
  write_error_line(cause);
  complete_and_finish(facts, cause, stalled);
}

std::optional<RunPlan> RunSupervisor::go_on(const WaitedEnd& end, const EndCause& cause) {
  going_on_.report_death(end, cause, replica_, run_);
  // What the dead process left goes before a fresh one starts.
  leftovers_->clean_up();
  return next_plan_or_close(end.facts);
}

std::optional<RunPlan> RunSupervisor::next_plan_or_close(const EndFacts& facts) {
  if (std::optional<RunPlan> next = going_on_.next_plan(replica_, run_))
    return next;
  // Reached when nothing is left to run or the restart limit was hit. It does not return, which is
  // why no plan follows.
  ending_.close_continued_run(facts, *waiting_, &*leftovers_);
}

void RunSupervisor::cannot_go_on() {
  going_on_.report_not_run(
      "not run: the test process ended before this test started, and no fresh "
      "test process could be started",
      replica_, run_);
  // A run goes on only from an end that was neither an interruption nor its own.
  ending_.close_continued_run(EndFacts{}, *waiting_, &*leftovers_);
}

void RunSupervisor::complete_and_finish(const EndFacts& facts, const EndCause& cause,
                                        bool stalled) {
  ending_.complete(run_, cause, going_on_.not_run_reason_at_end(facts, stalled));
  // The status is a failure whatever was counted, because the run stopped at an end it could not
  // go on from.
  finish(RUN_FAILED_EXIT_STATUS, facts);
}

void RunSupervisor::finish(int status, const EndFacts& facts) {
  ending_.finish(status, facts, *waiting_, leftovers_ ? &*leftovers_ : nullptr);
}

}  // namespace testrun

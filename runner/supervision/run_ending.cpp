#include "runner/supervision/run_ending.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/execution/premature_exit_file.hpp"
#include "runner/supervision/death_report.hpp"
#include "runner/supervision/process_status.hpp"

namespace testrun {

void write_error_line(const EndCause& cause) {
  if (cause.needs_error_line)
    (void)write_fd_all(STDERR_FILENO, "error: " + cause.process_text + "\n");
}

// A board whose sizes are out of bounds was written by a test: it says nothing.
bool RunEnding::says_own_ending(int wait_status) const {
  return board_.ended.load(std::memory_order_acquire) != 0 && exited_on_its_own(wait_status) &&
         exit_code_of(wait_status) == board_.end_status.load(std::memory_order_relaxed) &&
         board_.reason_in_bounds();
}

EndSeen RunEnding::what_was_seen(const EndFacts& facts, const FollowedRun& run,
                                 bool link_broken) const {
  EndSeen seen;
  seen.exited = exited_on_its_own(facts.wait_status);
  seen.status = seen.exited ? exit_code_of(facts.wait_status) : -1;
  seen.own_ending = says_own_ending(facts.wait_status);
  seen.closing_begun = board_.run_finished.load(std::memory_order_acquire) != 0;
  const RunState& state = replica_.state();
  seen.failure_received = !state.failures.empty() || !state.time_failures.empty();
  const std::vector<bool>& reported = run.reported;
  seen.all_reported = std::all_of(reported.begin(), reported.end(), [](bool r) { return r; });
  seen.fail_fast = options_.fail_fast;
  // Results went unheard when the pipe carried garbage or a message could not be sent (a
  // test closed or replaced the pipe's descriptor).
  seen.link_broken = link_broken || board_.link_lost.load(std::memory_order_acquire) != 0;
  return seen;
}

void RunEnding::complete(FollowedRun& run, const EndCause& cause, std::string_view not_run) {
  complete_report(replica_, run, board_, options_, plan_, cause, start_, not_run);
}

void RunEnding::close_continued_run(const EndFacts& facts, const ProcessWaiting& waiting,
                                    Leftovers* leftovers) {
  RunState& state = replica_.state();
  state.exec_time = std::chrono::steady_clock::now() - start_;
  replica_.finish_report();
  finish(state.all_passed() ? 0 : RUN_FAILED_EXIT_STATUS, facts, waiting, leftovers);
}

void RunEnding::finish(int status, const EndFacts& facts, const ProcessWaiting& waiting,
                       Leftovers* leftovers) {
  bool report_finished = facts.own_reason.empty() && !facts.interrupted_by;
  if (replica_.drop_unfinished_files()) {
    status = RUN_FAILED_EXIT_STATUS;
    report_finished = false;
  }
  // Only a report finished (by the test process or completed here) clears the launcher's
  // mark of a run that ended early; an error of the runner's own or an interruption
  // leaves it.
  if (report_finished)
    remove_premature_exit_file(options_.premature_exit_file);
  if (leftovers != nullptr)
    leftovers->clean_up();
  std::fflush(nullptr);
  waiting.end_supervisor(status, facts.interrupted_by);
}

}  // namespace testrun

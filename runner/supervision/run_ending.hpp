#pragma once

#include <chrono>
#include <string_view>

#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/supervision/blame.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/end_verdict.hpp"
#include "runner/supervision/leftovers.hpp"
#include "runner/supervision/process_waiting.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {

// The cause's line on standard error, when it needs one.
void write_error_line(const EndCause& cause);

// The run's end as the supervisor makes it: what it saw of the test process's end, the
// report completed where the test process did not, and this process's own end.
class RunEnding {
 public:
  RunEnding(const RunOptions& options, const RunPlan& plan, const SupervisionBoard& board,
            ReportReplica& replica)
      : options_(options), plan_(plan), board_(board), replica_(replica) {}

  // Whether the board says the test process went its own ending way with the very status
  // it exited with.
  bool says_own_ending(int wait_status) const;
  EndSeen what_was_seen(const EndFacts& facts, const FollowedRun& run, bool link_broken) const;
  // The report completed after the test process that ended, for `cause`.
  void complete(FollowedRun& run, const EndCause& cause, std::string_view not_run = NOT_RUN_REASON);
  // The run's last word after it went on: the closing part, by what was counted.
  [[noreturn]] void close_continued_run(const EndFacts& facts, const ProcessWaiting& waiting,
                                        Leftovers* leftovers);
  // What every end does before this process ends: unfinished report files dropped, the
  // launcher's mark removed when the report was finished, leftovers cleaned up; then this
  // process ends.
  [[noreturn]] void finish(int status, const EndFacts& facts, const ProcessWaiting& waiting,
                           Leftovers* leftovers);

 private:
  const RunOptions& options_;
  const RunPlan& plan_;
  const SupervisionBoard& board_;
  ReportReplica& replica_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace testrun

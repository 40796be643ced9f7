#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/process_waiting.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {

// Going on after a death: the culprit reported, the tests left planned for a fresh test
// process, and tests that died with others run again alone, after the rest.
class RestartPlanning {
 public:
  RestartPlanning(const RunOptions& options, const RunPlan& plan, const SupervisionBoard& board);

  // Whether the run went on in a fresh process once: this process then writes the console
  // report and its closing part.
  bool continued() const { return continued_; }
  // Whether a death may be gone on from: not an interruption, not an ending of the
  // runner's own, not fail-fast, and restarts allowed.
  bool may_go_on(const EndFacts& facts) const;
  // Whether every test the process that ended ran was reported.
  bool batch_reported(const FollowedRun& run) const;
  // Whether the fresh test process that ended had begun any of its tests: one that ended
  // before it began one would end so again, and the run stops going on.
  bool began_a_test(const FollowedRun& run) const;
  // Reports what the death decided: the culprit, the tests judged, the suspects kept.
  void report_death(const WaitedEnd& end, const EndCause& cause, ReportReplica& replica,
                    FollowedRun& run);
  // The plan of the next test process, or none when nothing is left to run.
  std::optional<RunPlan> next_plan(ReportReplica& replica, FollowedRun& run);
  // Every test of the plan without a result is reported not run, for `reason`.
  void report_not_run(const std::string& reason, ReportReplica& replica, FollowedRun& run);
  // Why the tests left are not run when a run ends after it went on.
  std::string not_run_reason_at_end(const EndFacts& facts, bool stalled) const;

 private:
  std::string cap_reason() const;

  const RunOptions& options_;
  const RunPlan& plan_;
  const SupervisionBoard& board_;
  bool continued_ = false;
  std::size_t restarts_ = 0;
  // Tests that die with others and no thread named: each runs again alone, after the rest.
  std::deque<std::size_t> suspects_;
  // The run indices the current process runs.
  std::vector<std::size_t> batch_;
};

}  // namespace testrun

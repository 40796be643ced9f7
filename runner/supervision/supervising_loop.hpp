#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_files.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/leftovers.hpp"
#include "runner/supervision/process_waiting.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/restart_planning.hpp"
#include "runner/supervision/run_ending.hpp"
#include "runner/supervision/shared_outputs.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {

// The supervising process after the split. It follows each test process until it ends
// (ProcessWaiting), then decides how the run ended. A death that the run may go on from
// makes it report the culprit and hand back the plan of a fresh test process
// (RestartPlanning); every other end completes the report where the test process did not,
// cleans up and ends this process (RunEnding): with the test process's status, 101 after
// a death, or the signal the run was interrupted by.
class RunSupervisor {
 public:
  RunSupervisor(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                const RunPlan& plan, std::unique_ptr<ReportFiles> files, SupervisionBoard& board,
                SharedOutputs* outputs, int wake_fd);

  // Follows the test process `pid`, started after `started`, whose records come on
  // `events_fd`, until it ends. Returns the plan of the fresh test process to start;
  // otherwise never returns. On Windows `handle` is the process's, `job` the job object
  // it and whatever it starts run in.
  std::optional<RunPlan> follow(pid_t pid, int events_fd,
                                std::chrono::system_clock::time_point started,
                                void* handle = nullptr, void* job = nullptr);
  // No fresh test process could be started: the tests left are not run, and the run ends.
  [[noreturn]] void cannot_go_on();

 private:
  // The first test process ended; returns the next plan when the run goes on.
  std::optional<RunPlan> end_first(WaitedEnd end, bool link_broken);
  // A fresh test process ended.
  std::optional<RunPlan> end_continued(WaitedEnd end);
  // Reports what the death decided and returns the plan of the next test process; ends
  // the run when nothing is left to run.
  std::optional<RunPlan> go_on(const WaitedEnd& end, const EndCause& cause);
  std::optional<RunPlan> next_plan_or_close(const EndFacts& facts);
  [[noreturn]] void complete_and_finish(const EndFacts& facts, const EndCause& cause,
                                        bool stalled = false);
  [[noreturn]] void finish(int status, const EndFacts& facts);

  const RunOptions& options_;
  const RunPlan& plan_;
  SupervisionBoard& board_;
  int wake_fd_;
  ReportReplica replica_;
  FollowedRun run_;
  RunEnding ending_;
  RestartPlanning going_on_;
  // The test process followed last, and what it left behind.
  std::optional<ProcessWaiting> waiting_;
  std::optional<Leftovers> leftovers_;
};

}  // namespace testrun

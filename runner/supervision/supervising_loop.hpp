#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_files.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/end_verdict.hpp"
#include "runner/supervision/leftovers.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/shared_outputs.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {

// The supervising process after the split. It follows each test process until it ends,
// passing on the signals the run gets and killing the process when a body runs past the
// kill limit; then it decides how the run ended. A death that the run may go on from
// (see go_on) makes it report the culprit and hand back the plan of a fresh test process;
// every other end completes the report where the test process did not, cleans up and
// ends this process: with the test process's status, 101 after a death, or the signal
// the run was interrupted by.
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
  struct Process {
    pid_t pid = -1;
    void* handle = nullptr;  // Windows: the process and its job
    void* job = nullptr;
    bool check = true;  // a signal or the pipe's end says it may have ended
    bool reaped = false;
  };

  void wait_for_child(TestProcessFollower& follower);
  int poll_timeout(const TestProcessFollower& follower) const;
  void pause_while_busy(const TestProcessFollower& follower);
  void handle_wake();
  std::vector<std::int64_t> running_marks(const TestProcessFollower& follower,
                                          std::vector<std::string>* names,
                                          std::vector<std::size_t>* runs = nullptr) const;
  void check_kill_after(const TestProcessFollower& follower);
  // Ends the test process at once (and on Windows whatever runs in its job).
  void kill_test_process();
  EndSeen what_was_seen(const TestProcessFollower& follower) const;
  // The first test process ended; returns the next plan when the run goes on.
  std::optional<RunPlan> end_first(const TestProcessFollower& follower);
  // A fresh test process ended.
  std::optional<RunPlan> end_continued();
  // Whether a death may be gone on from: not an interruption, not an ending of the
  // runner's own, not fail-fast, and restarts allowed.
  bool may_go_on() const;
  // Whether the fresh test process that ended had begun any of its tests: one that ended
  // before it began one would end so again, and the run stops going on.
  bool began_a_test() const;
  // Reports what the death decided and returns the plan of the next test process, or
  // none when nothing is left to run.
  std::optional<RunPlan> go_on(const EndCause& cause);
  std::optional<RunPlan> next_plan();
  // Every test of the plan without a result is reported not run, for `reason`.
  void report_not_run(const std::string& reason);
  std::string cap_reason() const;
  // Why the tests left are not run when a run ends after it went on.
  std::string not_run_reason_at_end(bool stalled) const;
  // The run's last word after it went on: the closing part, by what was counted.
  [[noreturn]] void close_continued_run();
  [[noreturn]] void complete_and_finish(const EndCause& cause, bool stalled = false);
  [[noreturn]] void finish(int status);
  // What every end does before this process ends: unfinished report files dropped, the
  // launcher's mark removed when the report was finished, leftovers cleaned up. Returns
  // the status to end with.
  int settle(int status);

  const RunOptions& options_;
  const RunPlan& plan_;
  SupervisionBoard& board_;
  int wake_fd_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  ReportReplica replica_;
  FollowedRun run_;
  Process process_;
  EndFacts facts_;
  // What a dying thread of the process that ended noted on the board.
  std::optional<DyingNote> dying_note_;
  // The run the kill limit ended, beside its name in facts_.
  std::optional<std::size_t> overran_run_;
  // Once the run went on in a fresh process, this process writes the console report and
  // its closing part.
  bool continued_ = false;
  std::size_t restarts_ = 0;
  // Tests that die with others and no thread named: each runs again alone, after the rest.
  std::deque<std::size_t> suspects_;
  // The run indices the current process runs.
  std::vector<std::size_t> batch_;
  std::optional<Leftovers> leftovers_;
};

}  // namespace testrun

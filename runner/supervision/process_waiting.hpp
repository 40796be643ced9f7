#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/execution/body_marks.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {

// One test process as the supervisor knows it.
struct WatchedProcess {
  pid_t pid = -1;
  void* handle = nullptr;  // Windows: the process and its job
  void* job = nullptr;
};

// What waiting for a test process learnt by its end.
struct WaitedEnd {
  EndFacts facts;
  // The run the kill limit ended, beside its name in facts.
  std::optional<std::size_t> overran_run;
  // What a dying thread of the process noted on the board.
  std::optional<DyingNote> dying_note;
};

// Waiting for one test process to end: its records taken as they come, the signals the
// run gets passed on, the kill limit and the run's stop kept. Also ends this process,
// by the signal the run was interrupted by when one came.
class ProcessWaiting {
 public:
  ProcessWaiting(const RunOptions& options, const RunPlan& plan, SupervisionBoard& board,
                 int wake_fd, WatchedProcess process)
      : options_(options), plan_(plan), board_(board), wake_fd_(wake_fd), process_(process) {}

  // Follows the process until it ends and its last records are read.
  WaitedEnd wait(TestProcessFollower& follower);
  // Ends this process with `status`, or by the signal `interrupted_by`.
  [[noreturn]] void end_supervisor(int status, std::optional<int> interrupted_by) const;

 private:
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
  // What the follower heard of an exit, and the dying thread's note, go with the facts.
  WaitedEnd waited_end(const FollowedRun& run);

  const RunOptions& options_;
  const RunPlan& plan_;
  SupervisionBoard& board_;
  int wake_fd_;
  WatchedProcess process_;
  bool check_ = true;  // a signal or the pipe's end says it may have ended
  bool reaped_ = false;
  EndFacts facts_;
  std::optional<std::size_t> overran_run_;
};

}  // namespace testrun

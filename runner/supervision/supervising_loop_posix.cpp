#include "runner/supervision/supervising_loop.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/supervision/death_report.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/end_verdict.hpp"
#include "runner/supervision/kill_deadline.hpp"
#include "runner/supervision/leftovers.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/supervisor_signals.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {
namespace {

// While a test's body has not begun yet, the kill limit has nothing to count from: the
// supervisor looks again this often.
constexpr int BODY_START_RECHECK_MS = 50;
constexpr int BATCH_PAUSE_MS = 2;

class Supervisor {
 public:
  Supervisor(const RunOptions& options, const std::vector<TestDescriptor>& registered,
             const RunPlan& plan, SupervisedProcess process, std::unique_ptr<ReportFiles> files,
             SupervisionBoard& board, SharedOutputs* outputs)
      : options_(options),
        plan_(plan),
        board_(board),
        process_(process),
        leftovers_(process.pid),
        replica_(options, registered, std::move(files), outputs),
        follower_(process.events_fd, board, options, plan, replica_, leftovers_) {}

  [[noreturn]] void run();

 private:
  void wait_for_child();
  int poll_timeout() const;
  void pause_while_busy();
  void handle_wake();
  std::vector<std::int64_t> running_marks(std::vector<std::string>* names) const;
  void check_kill_after();
  EndSeen what_was_seen(int wait_status) const;
  [[noreturn]] void finish(int status);

  const RunOptions& options_;
  const RunPlan& plan_;
  SupervisionBoard& board_;
  SupervisedProcess process_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  Leftovers leftovers_;
  ReportReplica replica_;
  TestProcessFollower follower_;
  bool check_child_ = true;  // a signal or the pipe's end says it may have ended
  bool reaped_ = false;
  EndFacts facts_;
};

void Supervisor::run() {
  wait_for_child();
  follower_.finish();
  FollowedRun& run = follower_.run();
  // Signals that came with the end are read before the end is described. A test process
  // ended by one of the signals a run passes on was interrupted, whether the supervisor
  // or the terminal's process group delivered it: one wording either way.
  handle_wake();
  if (!facts_.interrupted_by && WIFSIGNALED(facts_.wait_status)) {
    const int signal_number = WTERMSIG(facts_.wait_status);
    for (const int passed_on : PASSED_ON_SIGNALS) {
      if (signal_number == passed_on)
        facts_.interrupted_by = signal_number;
    }
  }
  if (run.exit_test) {
    facts_.exit_test = run.exit_test;
    facts_.exit_test_status = run.exit_status;
  }
  const EndVerdict verdict = decide_end(what_was_seen(facts_.wait_status));
  if (verdict.closing_believed)
    replica_.finish_files();
  if (verdict.own_ending) {
    // The test process ended its own way and said so, on the console too; the report
    // files are this process's to finish.
    facts_.own_reason = std::string(board_.reason_text());
    if (!verdict.closing_believed && replica_.has_files()) {
      replica_.close_console();
      complete_report(replica_, run, board_, options_, plan_, describe_end(facts_), start_);
    }
    finish(verdict.status);
  }
  if (!verdict.death)
    finish(verdict.status);
  const EndCause cause = describe_end(facts_);
  // A report whose closing part had begun is left as it is.
  if (!verdict.closing_believed)
    replica_.take_over_console(board_);
  if (cause.needs_error_line)
    (void)write_fd_all(STDERR_FILENO, "error: " + cause.process_text + "\n");
  if (!verdict.closing_believed)
    complete_report(replica_, run, board_, options_, plan_, cause, start_);
  finish(verdict.status);
}

EndSeen Supervisor::what_was_seen(int wait_status) const {
  EndSeen seen;
  seen.exited = WIFEXITED(wait_status);
  seen.status = seen.exited ? WEXITSTATUS(wait_status) : -1;
  seen.own_ending = board_.ended.load(std::memory_order_acquire) != 0 && seen.exited &&
                    seen.status == board_.end_status.load(std::memory_order_relaxed);
  seen.closing_begun = board_.run_finished.load(std::memory_order_acquire) != 0;
  const RunState& state = replica_.state();
  seen.failure_received = !state.failures.empty() || !state.time_failures.empty();
  const std::vector<bool>& reported = follower_.run().reported;
  seen.all_reported = std::all_of(reported.begin(), reported.end(), [](bool r) { return r; });
  seen.fail_fast = options_.fail_fast;
  // The closing part's message goes before the board says it began: a board that says so
  // without it means the pipe lost it (a test closed or replaced its descriptor).
  seen.link_broken = follower_.broken() || (seen.closing_begun && !follower_.closing_received());
  return seen;
}

void Supervisor::wait_for_child() {
  while (!reaped_) {
    if (check_child_) {
      check_child_ = false;
      const pid_t ended = ::waitpid(process_.pid, &facts_.wait_status, WNOHANG);
      if (ended == process_.pid || (ended < 0 && errno == ECHILD)) {
        reaped_ = true;
        break;
      }
    }
    pollfd fds[2] = {{follower_.fd(), POLLIN, 0}, {process_.wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, poll_timeout());
    if (ready < 0 && errno != EINTR)
      check_child_ = true;  // nothing sensible to wait on; look at the child again
    if (ready > 0) {
      if ((fds[1].revents & POLLIN) != 0)
        handle_wake();
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const std::size_t got = follower_.read_available();
        if (follower_.ended())
          check_child_ = true;
        // A full read means more is waiting (a large output): read on at once. A child
        // already seen ending (its signal was read above) sends nothing more to wait for.
        if (got > 0 && got < TestProcessFollower::READ_SIZE && !check_child_)
          pause_while_busy();
      }
    }
    check_kill_after();
  }
}

// The body marks of the tests running now, with their names when asked.
std::vector<std::int64_t> Supervisor::running_marks(std::vector<std::string>* names) const {
  std::vector<std::int64_t> marks;
  follower_.visit_running([&](std::size_t run_index, const std::string& name) {
    marks.push_back(run_index < board_.registered
                        ? board_.body_marks()[run_index].load(std::memory_order_acquire)
                        : body_mark::NOT_STARTED);
    if (names != nullptr)
      names->push_back(name);
    return false;
  });
  return marks;
}

// Starts are logged without a message: with a limit, the board is looked at again
// while no deadline is known.
int Supervisor::poll_timeout() const {
  if (!options_.kill_after || facts_.overran_test)
    return -1;
  const auto deadline = earliest_deadline(running_marks(nullptr), *options_.kill_after);
  if (!deadline)
    return BODY_START_RECHECK_MS;
  const auto left = deadline->at - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero())
    return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<std::int64_t>(wait, BODY_START_RECHECK_MS));
}

// While events flow, the supervisor reads them in batches: a reader that waits on the
// pipe is woken by every message, and each wake-up costs the test process more than the
// message itself. The pipe holds far more than arrives meanwhile, and a signal (the test
// process ending, SIGTERM) cuts the pause short: the pause waits on the signals' pipe, so
// a signal that came just before it ends it at once too.
void Supervisor::pause_while_busy() {
  pollfd wake{process_.wake_fd, POLLIN, 0};
  (void)::poll(&wake, 1, BATCH_PAUSE_MS);
}

void Supervisor::handle_wake() {
  unsigned char signals[64];
  const ssize_t n = ::read(process_.wake_fd, signals, sizeof signals);
  for (ssize_t i = 0; i < n; ++i) {
    const int signal_number = signals[i];
    if (signal_number == SIGCHLD) {
      check_child_ = true;
      continue;
    }
    // The first of these is passed on; a second one means the test process did not end
    // by the first, so it is ended for good. A reaped child's pid is no longer its own.
    if (!facts_.interrupted_by) {
      facts_.interrupted_by = signal_number;
      if (!reaped_)
        ::kill(process_.pid, signal_number);
    } else if (!reaped_) {
      ::kill(process_.pid, SIGKILL);
    }
  }
}

void Supervisor::check_kill_after() {
  if (!options_.kill_after || facts_.overran_test || reaped_)
    return;
  std::vector<std::string> names;
  const auto deadline = earliest_deadline(running_marks(&names), *options_.kill_after);
  if (!deadline || deadline->at > std::chrono::steady_clock::now())
    return;
  facts_.overran_test = names[deadline->position];
  facts_.kill_after = *options_.kill_after;
  ::kill(process_.pid, SIGKILL);
}

void Supervisor::finish(int status) {
  if (replica_.drop_unfinished_files())
    status = RUN_FAILED_EXIT_STATUS;
  leftovers_.clean_up();
  std::fflush(nullptr);
  if (facts_.interrupted_by)
    end_by_signal(*facts_.interrupted_by);
  std::_Exit(status);
}

}  // namespace

void supervise(const RunOptions& options, const std::vector<TestDescriptor>& registered,
               const RunPlan& plan, SupervisedProcess process, std::unique_ptr<ReportFiles> files,
               SupervisionBoard& board, SharedOutputs* outputs) {
  Supervisor supervisor(options, registered, plan, process, std::move(files), board, outputs);
  supervisor.run();
}

}  // namespace testrun

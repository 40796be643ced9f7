#include "runner/supervision/process_waiting.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "runner/supervision/supervisor_signals.hpp"

namespace testrun {
namespace {

// Records wait in the ring meanwhile (the test process calls this process early once it
// fills up): the pause is long enough that a busy run wakes the supervisor a few times a
// second, not once a record.
constexpr int BATCH_PAUSE_MS = 20;
// How often the ring is looked at once the pipe has ended (a test closed the test
// process's end) and no wake-up can come.
constexpr int RING_LOOK_MS = 5;

}  // namespace

WaitedEnd ProcessWaiting::wait(TestProcessFollower& follower) {
  wait_for_child(follower);
  follower.finish();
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
  WaitedEnd end = waited_end(follower.run());
  if (end.dying_note)
    end.facts.noted_signal = end.dying_note->signal_number;
  return end;
}

void ProcessWaiting::wait_for_child(TestProcessFollower& follower) {
  while (!reaped_) {
    if (check_) {
      check_ = false;
      const pid_t ended = ::waitpid(process_.pid, &facts_.wait_status, WNOHANG);
      if (ended == process_.pid || (ended < 0 && errno == ECHILD)) {
        reaped_ = true;
        break;
      }
    }
    // Records waiting in the ring are taken before any wait: none wakes this process
    // while it is awake.
    int timeout = follower.begin_sleep() ? poll_timeout(follower) : 0;
    if (timeout != 0 && follower.ring_without_pipe())
      timeout = timeout < 0 ? RING_LOOK_MS : std::min(timeout, RING_LOOK_MS);
    pollfd fds[2] = {{follower.fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    follower.end_sleep();
    if (ready < 0 && errno != EINTR)
      check_ = true;  // nothing sensible to wait on; look at the child again
    if (ready > 0 && (fds[1].revents & POLLIN) != 0)
      handle_wake();
    std::size_t got = 0;
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      got = follower.read_available();
      if (follower.ended())
        check_ = true;
    } else {
      got = follower.take_from_ring();
    }
    // A full read means more is waiting (a large output): read on at once. A child
    // already seen ending (its signal was read above) sends nothing more to wait for.
    if (got > 0 && got < TestProcessFollower::READ_SIZE && !check_)
      pause_while_busy(follower);
    check_kill_after(follower);
  }
}

// While events flow, the supervisor takes them in batches: every wake-up costs the test
// process more than the record itself. A signal (the test process ending, SIGTERM) cuts
// the pause short: the pause waits on the signals' pipe, so a signal that came just before
// it ends it at once too; so does the pipe, on which the test process sends a wake-up when
// the ring fills up, and a record too large for the ring.
void ProcessWaiting::pause_while_busy(const TestProcessFollower& follower) {
  // Never past a deadline of the kill limit or the run's stop.
  const int until_deadline = poll_timeout(follower);
  const int pause = until_deadline < 0 ? BATCH_PAUSE_MS : std::min(until_deadline, BATCH_PAUSE_MS);
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {follower.fd(), POLLIN, 0}};
  (void)::poll(fds, 2, pause);
}

void ProcessWaiting::handle_wake() {
  unsigned char signals[64];
  const ssize_t n = ::read(wake_fd_, signals, sizeof signals);
  for (ssize_t i = 0; i < n; ++i) {
    const int signal_number = signals[i];
    if (signal_number == SIGCHLD) {
      check_ = true;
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

void ProcessWaiting::kill_test_process() {
  ::kill(process_.pid, SIGKILL);
}

void ProcessWaiting::end_supervisor(int status, std::optional<int> interrupted_by) const {
  if (interrupted_by)
    end_by_signal(*interrupted_by);
  std::_Exit(status);
}

}  // namespace testrun

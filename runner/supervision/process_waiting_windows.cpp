#include "runner/supervision/process_waiting.hpp"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "runner/supervision/supervisor_console_events.hpp"

namespace testrun {
namespace {

// An anonymous pipe cannot be waited on with the process: the supervisor looks at the
// pipe and the ring this often while it waits, and at once when the process ends.
constexpr DWORD LOOK_MS = 5;
// While records flow, they are taken in batches (see the POSIX side).
constexpr DWORD BATCH_PAUSE_MS = 20;

// Whether the pipe holds something to read, or has ended (which a read then tells).
bool pipe_ready(int fd) {
  if (fd < 0)
    return false;
  DWORD available = 0;
  if (PeekNamedPipe(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), nullptr, 0, nullptr, &available,
                    nullptr) == 0)
    return true;
  return available > 0;
}

}  // namespace

WaitedEnd ProcessWaiting::wait(TestProcessFollower& follower) {
  wait_for_child(follower);
  // What the test process started goes with it.
  if (process_.job != nullptr)
    TerminateJobObject(static_cast<HANDLE>(process_.job), 1);
  follower.finish();
  // A Ctrl-C or Ctrl-Break reaches the test process as soon as this one, which may learn of
  // it only after the process ended by it: such an end is an interruption either way.
  handle_wake();
  if (!facts_.interrupted_by && static_cast<DWORD>(facts_.wait_status) == STATUS_CONTROL_C_EXIT)
    facts_.interrupted_by = SIGINT;
  return waited_end(follower.run());
}

void ProcessWaiting::wait_for_child(TestProcessFollower& follower) {
  const auto process = static_cast<HANDLE>(process_.handle);
  while (!reaped_) {
    if (check_) {
      check_ = false;
      if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        (void)GetExitCodeProcess(process, &code);
        facts_.wait_status = static_cast<int>(code);
        reaped_ = true;
        break;
      }
    }
    const int timeout = follower.begin_sleep() ? poll_timeout(follower) : 0;
    const DWORD wait =
        timeout < 0 ? LOOK_MS : std::min<DWORD>(static_cast<DWORD>(timeout), LOOK_MS);
    const HANDLE waited[2] = {process, console_event_handle()};
    const DWORD woke = WaitForMultipleObjects(2, waited, FALSE, wait);
    follower.end_sleep();
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
      check_ = true;
    if (woke == WAIT_OBJECT_0 + 1)
      handle_wake();
    std::size_t got = 0;
    if (pipe_ready(follower.fd())) {
      got = follower.read_available();
      if (follower.ended())
        check_ = true;
    } else {
      got = follower.take_from_ring();
    }
    if (got > 0 && got < TestProcessFollower::READ_SIZE && !check_)
      pause_while_busy(follower);
    check_kill_after(follower);
  }
}

void ProcessWaiting::pause_while_busy(const TestProcessFollower& follower) {
  const int until_deadline = poll_timeout(follower);
  const DWORD pause = until_deadline < 0
                          ? BATCH_PAUSE_MS
                          : std::min<DWORD>(static_cast<DWORD>(until_deadline), BATCH_PAUSE_MS);
  const HANDLE waited[2] = {static_cast<HANDLE>(process_.handle), console_event_handle()};
  (void)WaitForMultipleObjects(2, waited, FALSE, pause);
}

// The console's Ctrl-C and Ctrl-Break reach every process attached to it, the test
// process too, which ends by it; the supervisor only learns of it here. A second one
// means the test process did not end by the first: it is ended for good.
void ProcessWaiting::handle_wake() {
  const int signal_number = take_console_event();
  if (signal_number == 0)
    return;
  if (!facts_.interrupted_by)
    facts_.interrupted_by = signal_number;
  else if (!reaped_)
    kill_test_process();
}

void ProcessWaiting::kill_test_process() {
  if (process_.job != nullptr)
    TerminateJobObject(static_cast<HANDLE>(process_.job), 1);
  else
    TerminateProcess(static_cast<HANDLE>(process_.handle), 1);
}

void ProcessWaiting::end_supervisor(int status, std::optional<int> interrupted_by) const {
  if (process_.job != nullptr)
    TerminateJobObject(static_cast<HANDLE>(process_.job), 1);
  if (interrupted_by)
    end_by_console_event(*interrupted_by);
  std::_Exit(status);
}

}  // namespace testrun

#include "runner/supervision/supervisor_death.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/execution/frame_thread.hpp"
#include "runner/execution/process_end.hpp"

namespace testrun {
namespace {

// The parent-death signal. A real-time one: nothing sends it by accident, and the signals
// a run already gives a meaning to (SIGINT, SIGTERM and SIGHUP, which the supervisor passes
// on and reports) keep it.
int death_signal() {
  return SIGRTMIN + 2;
}

std::atomic<int> g_wake_write_fd{-1};
pid_t g_supervisor = 0;
std::once_flag g_watching;

constexpr std::string_view ENDING_LINE =
    "\nerror: the supervising process ended; the test process ends with it\n";

// The line only when standard error takes it at once: it may be a pipe whose reader has
// stopped reading, and the process must end all the same. Nobody completes the report any
// more, so the line says why it stops.
void say_why_ending() {
  pollfd error_output{STDERR_FILENO, POLLOUT, 0};
  if (::poll(&error_output, 1, 0) == 1 && (error_output.revents & POLLOUT) != 0)
    (void)write_fd_all(STDERR_FILENO, ENDING_LINE);
}

// The cleanup cannot run in the handler: the registries sit behind a mutex that the
// interrupted thread may hold, and removing a directory tree allocates. The handler only
// wakes the thread below, which takes the lock like any other thread. Before that thread
// exists nothing is registered, and the process ends here.
void on_supervisor_death(int signal_number) {
  if (!in_owning_process()) {
    // Inherited by a child a test forked: the signal means there what it always means.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  const int saved = errno;
  const int wake = g_wake_write_fd.load();
  if (wake >= 0) {
    const char byte = 1;
    (void)!::write(wake, &byte, 1);
  } else if (::getppid() != g_supervisor) {
    // A test may raise the signal itself: only a supervisor that is no longer this
    // process's parent has died.
    say_why_ending();
    std::_Exit(RUN_FAILED_EXIT_STATUS);
  }
  errno = saved;
}

void* wait_for_death(void* raw) {
  const int wake_read_fd = static_cast<int>(reinterpret_cast<std::intptr_t>(raw));
  // Every signal goes to the run's own threads, as it would without this one.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  // A byte alone proves nothing: a test may write into any descriptor it finds. Only a
  // supervisor that is no longer this process's parent has died.
  for (;;) {
    char byte = 0;
    const ssize_t n = ::read(wake_read_fd, &byte, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n != 1)
      return nullptr;  // the pipe is broken: supervision ends as it would without this
    if (::getppid() != g_supervisor)
      break;
  }
  // The cleanup first, then the line. The test process holds no report file to release:
  // the supervisor took them over at the split.
  release_process_resources();
  say_why_ending();
  std::_Exit(RUN_FAILED_EXIT_STATUS);
}

}  // namespace

void watch_for_supervisor_death() {
  std::call_once(g_watching, [] {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
      return;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, FRAME_THREAD_STACK_SIZE);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const int error = pthread_create(&thread, &attr, wait_for_death,
                                     reinterpret_cast<void*>(static_cast<std::intptr_t>(wake[0])));
    pthread_attr_destroy(&attr);
    if (error != 0) {
      ::close(wake[0]);
      ::close(wake[1]);
      return;
    }
    g_wake_write_fd.store(wake[1]);
    // A death signal that came before the thread could be woken is not lost.
    if (::getppid() != g_supervisor) {
      const char byte = 1;
      (void)!::write(wake[1], &byte, 1);
    }
  });
}

void end_with_supervisor(pid_t supervisor) {
  g_supervisor = supervisor;
  struct sigaction action {};
  action.sa_handler = on_supervisor_death;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(death_signal(), &action, nullptr);
  // Linux sends the signal when the parent thread ends; the supervisor forks before it
  // starts any thread, so that is when the supervising process ends.
  ::prctl(PR_SET_PDEATHSIG, death_signal());
  // A supervisor that died before the request was made sends nothing: the test process
  // then already has another parent.
  if (::getppid() != supervisor)
    ::raise(death_signal());
}

}  // namespace testrun

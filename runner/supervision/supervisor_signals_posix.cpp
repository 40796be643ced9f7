#include "runner/supervision/supervisor_signals.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace testrun {
namespace {

constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD};
struct sigaction g_previous[std::size(CAUGHT_SIGNALS)];

// The signals' write end; the handler only writes the signal's number to it.
int g_wake_fd = -1;

void on_signal(int signal_number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  (void)!::write(g_wake_fd, &byte, 1);
  errno = saved;
}

}  // namespace

sigset_t caught_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : CAUGHT_SIGNALS)
    sigaddset(&set, signal_number);
  return set;
}

void wake_on_signals(int wake_fd) {
  g_wake_fd = wake_fd;
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i) {
    ::sigaction(CAUGHT_SIGNALS[i], nullptr, &g_previous[i]);
    // A signal the caller had the run ignore (a background job's SIGINT, nohup's SIGHUP)
    // stays ignored by both processes: passed on, it would reach a test process that
    // ignores it, and the supervisor would wait for an end that never comes.
    const bool ignored =
        (g_previous[i].sa_flags & SA_SIGINFO) == 0 && g_previous[i].sa_handler == SIG_IGN;
    if (CAUGHT_SIGNALS[i] != SIGCHLD && ignored)
      continue;
    ::sigaction(CAUGHT_SIGNALS[i], &action, nullptr);
  }
}

void restore_signals() {
  for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i)
    ::sigaction(CAUGHT_SIGNALS[i], &g_previous[i], nullptr);
}

void end_by_signal(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  if (signal_number == SIGQUIT) {
    // No core file of the supervisor: the test process's is the one that tells.
    const struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  ::raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace testrun

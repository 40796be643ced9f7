#include "runner/execution/group_keeper.hpp"

#include <pthread.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace testrun {
namespace {

// More groups than a run has threads to start them from; one past it is not kept, and is
// still ended by the run's own ending when there is one.
constexpr std::size_t MOST_KEPT = 4096;

int g_line = -1;          // this process's end of the line to the keeper
bool g_tried = false;     // a keeper was started, or could not be: never a second one
pid_t g_kept[MOST_KEPT];  // the keeper's own list, written only in the keeper

// In the keeper, right after the fork: a copy of a process whose other threads may have
// held any lock, so only async-signal-safe calls from here on.
void close_all_but(int kept, int descriptor_limit) {
#ifdef SYS_close_range
  const bool below = kept == 0 || ::syscall(SYS_close_range, 0u, unsigned(kept - 1), 0u) == 0;
  if (below && ::syscall(SYS_close_range, unsigned(kept + 1), ~0u, 0u) == 0)
    return;
#endif
  for (int fd = 0; fd < descriptor_limit; ++fd) {
    if (fd != kept)
      ::close(fd);
  }
}

[[noreturn]] void keep_groups(int line, int descriptor_limit) {
  // Its own group, outside the run's, so that a signal to the whole run leaves it standing.
  (void)::setpgid(0, 0);
  // The run's handlers were made for the run, and the forking thread may have blocked
  // signals; here a signal does what it does by default, so that a user can end it too.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    (void)::sigaction(signal, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef __linux__
  // Named for what it is in a process list, not after the test whose thread forked it.
  (void)::prctl(PR_SET_NAME, "testrun-keeper");
#endif
  // Holding nothing of the run: no pipe of a sibling or of the supervisor, no report, no
  // lock, whose ends the run's readers and sweeps wait for.
  close_all_but(line, descriptor_limit);
  std::size_t count = 0;
  unsigned char message[sizeof(pid_t)];
  std::size_t have = 0;
  for (;;) {
    const ssize_t n = ::recv(line, message + have, sizeof message - have, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;  // every process of the run has gone
    have += static_cast<std::size_t>(n);
    if (have < sizeof message)
      continue;
    have = 0;
    pid_t told;
    __builtin_memcpy(&told, message, sizeof told);
    if (told > 1) {
      if (count < MOST_KEPT)
        g_kept[count++] = told;
    } else if (told < -1) {
      for (std::size_t i = 0; i < count; ++i) {
        if (g_kept[i] == -told) {
          g_kept[i] = g_kept[--count];
          break;
        }
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i)
    (void)::kill(-g_kept[i], SIGKILL);
  ::_exit(0);
}

void tell(pid_t message) {
  if (g_line < 0)
    return;
  ssize_t n;
  do {
    n = ::send(g_line, &message, sizeof message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof message)) {
    // The keeper is gone (killed by someone): the groups go with the run's own ending only.
    ::close(g_line);
    g_line = -1;
  }
}

// In a child that a test forks: the line is the owning process's alone, so that a child
// living on after the run (or after the run was killed) keeps no keeper waiting, nor
// its list of groups whose ids may be anyone's by the time the child ends.
void drop_line_in_child() {
  if (g_line >= 0)
    ::close(g_line);
  g_line = -1;
}

}  // namespace

void start_group_keeper() {
  if (g_tried)
    return;
  g_tried = true;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return;
  rlimit files{};
  const int descriptor_limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                                   ? int(files.rlim_cur)
                                   : 65536;
  const pid_t keeper = ::fork();
  if (keeper == 0)
    keep_groups(ends[0], descriptor_limit);
  ::close(ends[0]);
  if (keeper < 0) {
    ::close(ends[1]);
    return;
  }
  // Also from here, so that the keeper is outside the run's group before anything could
  // signal that group.
  (void)::setpgid(keeper, keeper);
  g_line = ends[1];
  (void)::pthread_atfork(nullptr, nullptr, drop_line_in_child);
}

void keeper_group_started(pid_t group) {
  if (group > 1)
    tell(group);
}

void keeper_group_ended(pid_t group) {
  if (group > 1)
    tell(-group);
}

}  // namespace testrun

#include "runner/execution/group_keeper.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runner/execution/bare_syscall_linux.hpp"
#include "runner/execution/frame_thread.hpp"

namespace testrun {
namespace {

// More groups than a run has threads to start them from; one past it is not kept, and is
// still ended by the run's own ending when there is one.
constexpr std::size_t MOST_KEPT = 4096;

// The groups that live, in memory the keeper shares (mapped shared before it starts, so
// also when it is forked): this process writes the list, under the lock the callers hold,
// and the keeper reads it only once the line has reached its end, so that it is never
// woken while the run lives. The list is true after every store, should this process be
// killed between two: a group is listed before the count takes it in, and a group that
// ends is overwritten by the last one before the count lets the last place go.
struct KeptGroups {
  std::atomic<std::size_t> count;
  std::atomic<pid_t> groups[MOST_KEPT];
};

// This process's end of the line to the keeper. Replaced when a keeper that was killed is
// started again, on the thread that watches it; a forked child closes what it finds.
std::atomic<int> g_line{-1};
bool g_tried = false;          // a keeper was started, or could not be: never a second one
KeptGroups* g_kept = nullptr;  // with g_line: only the owning process writes it
pid_t g_wakes = 0;             // the process the keeper continues as it ends (0: none)

// Where it can, the keeper is started in this process's memory (clone with CLONE_VM, as a
// spawn starts its child) rather than in a copy of it: a fork would copy the page tables,
// and this process would then pay a copy-on-write fault for every page it writes while
// the keeper lives, which is the whole run. Sharing memory, the keeper runs on the thread
// pointer of the thread that started it, so it makes only bare system calls and nothing
// in it is instrumented; under ThreadSanitizer, whose runtime keeps per-thread state
// behind every function, it is forked.
#if defined(__SANITIZE_THREAD__)
#define TESTRUN_KEEPER_SHARES_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESTRUN_KEEPER_SHARES_MEMORY 0
#endif
#endif
#ifndef TESTRUN_KEEPER_SHARES_MEMORY
#define TESTRUN_KEEPER_SHARES_MEMORY TESTRUN_BARE_SYSCALL
#endif

#if TESTRUN_KEEPER_SHARES_MEMORY
#define TESTRUN_KEEPER_CODE __attribute__((no_stack_protector, no_sanitize("address", "undefined")))
#else
#define TESTRUN_KEEPER_CODE
#endif

// The keeper's calls, each answering -errno on failure.
TESTRUN_KEEPER_CODE long keeper_call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
#if TESTRUN_BARE_SYSCALL
  return bare_syscall(number, a, b, c, d);
#else
  const long result = ::syscall(number, a, b, c, d);
  return result == -1 ? -errno : result;
#endif
}

TESTRUN_KEEPER_CODE void close_all_but(int kept, int descriptor_limit) {
#ifdef SYS_close_range
  const bool below = kept == 0 || keeper_call(SYS_close_range, 0, kept - 1, 0) == 0;
  if (below && keeper_call(SYS_close_range, kept + 1, long(~0u), 0) == 0)
    return;
#endif
  for (int fd = 0; fd < descriptor_limit; ++fd) {
    if (fd != kept)
      (void)keeper_call(SYS_close, fd);
  }
}

// The run's handlers were made for the run, and the starting thread blocked every signal
// around the start; here a signal does what it does by default, so that a user can end the
// keeper too.
TESTRUN_KEEPER_CODE void default_signals() {
#if TESTRUN_BARE_SYSCALL
  // The kernel's own action record, all zeros: the default action, no signal blocked.
  struct {
    unsigned long words[4];
  } plain{};
  const unsigned long no_signals = 0;
  for (int signal = 1; signal < NSIG; ++signal)
    (void)keeper_call(SYS_rt_sigaction, signal, long(&plain), 0, sizeof no_signals);
  (void)keeper_call(SYS_rt_sigprocmask, SIG_SETMASK, long(&no_signals), 0, sizeof no_signals);
#else
  // A forked copy: the library's calls are safe here.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    (void)::sigaction(signal, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
#endif
}

// Once the process that started the keeper has gone, the keeper is its parent's child
// (the supervisor adopts what its test process leaves), unless that parent has gone too:
// only then is it surely the supervisor that is continued. A test may have stopped it
// (SIGSTOP, or a ptrace attach that ended with the tracer), and it would then never see
// its test process end. The keeper is given the new parent only after the old one's
// descriptors (the line) are closed, so it looks again for a while.
TESTRUN_KEEPER_CODE void continue_supervisor(pid_t supervisor, pid_t started_by) {
  if (supervisor <= 0)
    return;
  struct {
    long seconds;
    long nanoseconds;
  } a_moment{0, 1000 * 1000};
  for (int looked = 0; looked < 2000 && keeper_call(SYS_getppid) == started_by; ++looked)
    (void)keeper_call(SYS_nanosleep, long(&a_moment), 0);
  if (keeper_call(SYS_getppid) == supervisor)
    (void)keeper_call(SYS_kill, supervisor, SIGCONT);
}

[[noreturn]] TESTRUN_KEEPER_CODE void keep_groups(int line, int descriptor_limit,
                                                  const KeptGroups& kept, pid_t supervisor) {
  const pid_t started_by = static_cast<pid_t>(keeper_call(SYS_getppid));
  // Its own group, outside the run's, so that a signal to the whole run leaves it standing.
  (void)keeper_call(SYS_setpgid, 0, 0);
  default_signals();
#ifdef __linux__
  // Named for what it is in a process list, not after the test whose thread started it.
  static const char name[] = "testrun-keeper";
  (void)keeper_call(SYS_prctl, PR_SET_NAME, long(name));
#endif
  // Holding nothing of the run: no pipe of a sibling or of the supervisor, no report, no
  // lock, whose ends the run's readers and sweeps wait for.
  close_all_but(line, descriptor_limit);
  // Nothing is sent on the line: it reaches its end when every process of the run has
  // gone (or closed it).
  char nothing;
  long n;
  do
    n = keeper_call(SYS_read, line, long(&nothing), 1);
  while (n > 0 || n == -EINTR);
  const std::size_t count = kept.count.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count && i < MOST_KEPT; ++i)
    (void)keeper_call(SYS_kill, -kept.groups[i].load(std::memory_order_relaxed), SIGKILL);
  continue_supervisor(supervisor, started_by);
  for (;;)
    (void)keeper_call(SYS_exit, 0);
}

struct KeeperStart {
  int line;
  int descriptor_limit;
  const KeptGroups* kept;
  pid_t supervisor;
};

// Every signal stays blocked on the starting thread while the keeper starts, and in the
// keeper until it has put back the default actions, so that none of this process's
// handlers ever runs in it. (The two the C library keeps unblocked go only to this
// process's own threads.)
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    (void)::pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
  ~SignalsBlocked() { (void)::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

pid_t fork_keeper(const KeeperStart& values) {
  const SignalsBlocked blocked;
  const pid_t keeper = ::fork();
  if (keeper == 0)
    keep_groups(values.line, values.descriptor_limit, *values.kept, values.supervisor);
  return keeper;
}

#if TESTRUN_KEEPER_SHARES_MEMORY
constexpr std::size_t KEEPER_STACK = 64 * 1024;

TESTRUN_KEEPER_CODE int keeper_entry(void* start) {
  const KeeperStart values = *static_cast<const KeeperStart*>(start);
  keep_groups(values.line, values.descriptor_limit, *values.kept, values.supervisor);
}

// Valgrind ends a process that starts another in its own memory (it runs only threads and
// forks); it tells its programs apart by the libraries it preloads into them.
bool under_valgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "/vgpreload_") != nullptr;
}

// The keeper's pid, or -1, and the stack it runs on (null when it was forked). The stack
// is unmapped only once the keeper is reaped: it may outlive this process. Where such a
// process cannot be made, the keeper is forked.
pid_t start_keeper(const KeeperStart& values, void*& stack_out) {
  stack_out = nullptr;
  if (under_valgrind())
    return fork_keeper(values);
  void* stack = ::mmap(nullptr, KEEPER_STACK, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED)
    return fork_keeper(values);
  // The values sit at the top of the keeper's stack, which nothing else writes.
  char* top = static_cast<char*>(stack) + KEEPER_STACK - 64;
  __builtin_memcpy(top, &values, sizeof values);
  pid_t keeper;
  {
    const SignalsBlocked blocked;
    keeper = ::clone(keeper_entry, top, CLONE_VM | SIGCHLD, top);
  }
  if (keeper >= 0) {
    stack_out = stack;
    return keeper;
  }
  ::munmap(stack, KEEPER_STACK);
  return fork_keeper(values);
}

void free_keeper_stack(void* stack) {
  if (stack != nullptr)
    ::munmap(stack, KEEPER_STACK);
}
#else
pid_t start_keeper(const KeeperStart& values, void*& stack_out) {
  stack_out = nullptr;
  return fork_keeper(values);
}

void free_keeper_stack(void*) {}
#endif

// In a child that a test forks: the line and the list are the owning process's alone, so
// that a child living on after the run (or after the run was killed) keeps no keeper
// waiting, and never writes the list beside the owning process.
void drop_line_in_child() {
  const int line = g_line.exchange(-1);
  if (line >= 0)
    ::close(line);
  g_kept = nullptr;
}

struct Keeper {
  pid_t pid = -1;
  void* stack = nullptr;
};

// The keeper that runs now; only the watcher below changes it once it runs.
Keeper g_keeper;

// Starts a keeper of the shared list on a fresh line: false when none could be started.
bool launch_keeper(Keeper& keeper, int& line) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return false;
  rlimit files{};
  const int descriptor_limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                                   ? int(files.rlim_cur)
                                   : 65536;
  keeper.pid = start_keeper({ends[0], descriptor_limit, g_kept, g_wakes}, keeper.stack);
  ::close(ends[0]);
  if (keeper.pid < 0) {
    ::close(ends[1]);
    return false;
  }
  // Also from here, so that the keeper is outside the run's group before anything could
  // signal that group.
  (void)::setpgid(keeper.pid, keeper.pid);
  line = ends[1];
  return true;
}

// The keeper ends only when the line does, which this process holds to its end: a line
// that ends while this process lives means the keeper was killed (a sibling may kill
// whatever it finds). A new one takes over the same list at once, so that a run killed
// outright later still takes the siblings' groups with it. Nothing is ever sent on the
// line, so this thread sleeps until then.
void* watch_keeper(void*) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    pollfd end{g_line.load(), POLLIN, 0};
    const int ready = ::poll(&end, 1, -1);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return nullptr;
    char byte;
    const ssize_t n = ::recv(end.fd, &byte, 1, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
      continue;
    if (n < 0)
      return nullptr;
    while (::waitpid(g_keeper.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    free_keeper_stack(g_keeper.stack);
    Keeper next;
    int line = -1;
    if (!launch_keeper(next, line))
      return nullptr;  // the run's own ending still kills the groups it lists
    g_keeper = next;
    // The old end closes only after the new one is in place: a child forked meanwhile
    // closes one that is the line's, never a descriptor reused for something else.
    ::close(g_line.exchange(line));
  }
}

void watch_keeper_from_a_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, FRAME_THREAD_STACK_SIZE);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread{};
  (void)pthread_create(&thread, &attr, watch_keeper, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

void start_group_keeper(pid_t supervisor) {
  if (g_tried)
    return;
  g_tried = true;
  void* shared = ::mmap(nullptr, sizeof(KeptGroups), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED)
    return;
  g_kept = new (shared) KeptGroups{};
  g_wakes = supervisor;
  int line = -1;
  if (!launch_keeper(g_keeper, line)) {
    ::munmap(shared, sizeof(KeptGroups));
    g_kept = nullptr;
    return;
  }
  g_line.store(line);
  (void)::pthread_atfork(nullptr, nullptr, drop_line_in_child);
  watch_keeper_from_a_thread();
}

void keeper_group_started(pid_t group) {
  if (g_kept == nullptr || group <= 1)
    return;
  const std::size_t count = g_kept->count.load(std::memory_order_relaxed);
  if (count == MOST_KEPT)
    return;
  g_kept->groups[count].store(group, std::memory_order_relaxed);
  g_kept->count.store(count + 1, std::memory_order_release);
}

void keeper_group_ended(pid_t group) {
  if (g_kept == nullptr || group <= 1)
    return;
  const std::size_t count = g_kept->count.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < count; ++i) {
    if (g_kept->groups[i].load(std::memory_order_relaxed) == group) {
      g_kept->groups[i].store(g_kept->groups[count - 1].load(std::memory_order_relaxed),
                              std::memory_order_release);
      g_kept->count.store(count - 1, std::memory_order_release);
      return;
    }
  }
}

}  // namespace testrun

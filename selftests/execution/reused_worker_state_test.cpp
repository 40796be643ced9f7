#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "runner/execution/fresh_thread_state.hpp"
#include "runner/execution/worker_thread_start.hpp"

namespace testrun {
namespace {

bool usr1_blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, SIGUSR1) == 1;
}

sigset_t usr1_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  return set;
}

bool on_one_processor() {
  cpu_set_t set;
  return pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
}

// Binds the thread of id `tid` to the first processor it may use.
void bind_to_one(pid_t tid) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(tid, sizeof set, &set), 0);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      ASSERT_EQ(sched_setaffinity(tid, sizeof set, &set), 0);
      return;
    }
  }
}

struct Change {
  const char* name;
  std::function<void()> make;  // on the worker's thread
  std::function<bool()> still_there;
  // Tests after which the change is put back at the latest: 1 when a counted call made
  // it, the periodic check's spacing when the system alone knows of it.
  int undone_within;
};

// Each change on a thread of its own, which puts its state back as a worker does between
// tests; a change must be gone after `undone_within` tests at the latest.
TEST(ReusedWorkerState, ChangesArePutBackByTheNextTestOrTheNextFullCheck) {
  const Change changes[] = {
      {"mask_through_pthread_sigmask",
       [] {
         const sigset_t set = usr1_set();
         pthread_sigmask(SIG_BLOCK, &set, nullptr);
       },
       usr1_blocked, 1},
      {"mask_through_sigprocmask",
       [] {
         const sigset_t set = usr1_set();
         sigprocmask(SIG_BLOCK, &set, nullptr);
       },
       usr1_blocked, 1},
      {"mask_through_a_bare_system_call",
       [] {
         const sigset_t set = usr1_set();
         syscall(SYS_rt_sigprocmask, SIG_BLOCK, &set, nullptr, _NSIG / 8);
       },
       usr1_blocked, 64},
      // Another thread may bind the worker: the count is the process's.
      {"affinity_set_from_another_thread",
       [] {
         const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
         std::thread([self] { bind_to_one(self); }).join();
       },
       on_one_processor, 1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    std::thread([&] {
      FreshThreadState fresh;
      ASSERT_FALSE(change.still_there());
      // Tests that change nothing come first: the periodic check may fall anywhere.
      for (int i = 0; i < 10; ++i)
        fresh.restore();
      change.make();
      ASSERT_TRUE(change.still_there());
      int tests = 0;
      while (change.still_there() && tests < 200) {
        fresh.restore();
        ++tests;
      }
      EXPECT_LE(tests, change.undone_within);
      EXPECT_FALSE(change.still_there());
    }).join();
  }
}

std::string system_name() {
  std::ifstream comm("/proc/thread-self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string own_name() {
  char name[16] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// A name left for the system until asked: what the system shows is the test's own name
// once the thread asked, and the thread's first name otherwise, never an earlier test's.
TEST(ReusedWorkerState, ANameReachesTheSystemWhenAskedAndNeverOutlivesItsTest) {
  std::thread([] {
    pthread_setname_np(pthread_self(), "worker");
    set_system_thread_name_when_asked("first::test_with_a_long_name");
    EXPECT_EQ(system_name(), "worker");
    EXPECT_EQ(own_name(), "first::test_wit");
    EXPECT_EQ(system_name(), "first::test_wit");
    set_system_thread_name_when_asked("second");
    EXPECT_EQ(system_name(), "worker");
    set_system_thread_name_when_asked("third");
    EXPECT_EQ(own_name(), "third");
    EXPECT_EQ(system_name(), "third");
  }).join();
}

}  // namespace
}  // namespace testrun

// A suite whose tests print what a worker thread carries from test to test: a
// thread-local count, the thread's name for the system and its stack size; and pairs of
// tests of which the first changes its thread's state and the second fails unless it
// finds the state a fresh thread has; and tests whose results come in a fixed order on two
// threads. For the end-to-end tests of reused worker threads.
#include <fenv.h>
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/entry/run_suite.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestResult;

thread_local int t_runs = 0;

TestResult count_runs() {
  std::printf("tests run on this thread: %d\n", ++t_runs);
  return TestResult{};
}

TestResult print_name_and_stack() {
  char name[16] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  pthread_attr_t attr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  std::printf("system name: %s\nstack: %zu bytes\n", name, size);
  return TestResult{};
}

// What the first test of each pair changes on its thread, and what the second checks.
struct StatePair {
  const char* name;
  void (*change)();
  const char* (*stale)();  // what is not as on a fresh thread, or null
};

const StatePair STATE_PAIRS[] = {
    {"signal_mask",
     [] {
       sigset_t usr1;
       sigemptyset(&usr1);
       sigaddset(&usr1, SIGUSR1);
       pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
     },
     []() -> const char* {
       sigset_t mask;
       pthread_sigmask(SIG_SETMASK, nullptr, &mask);
       return sigismember(&mask, SIGUSR1) == 1 ? "SIGUSR1 is blocked" : nullptr;
     }},
    {"rounding", [] { fesetround(FE_UPWARD); },
     []() -> const char* {
       return fegetround() != FE_TONEAREST ? "rounding is not to nearest" : nullptr;
     }},
    // A trap left behind would end the process at the division.
    {"fp_trap", [] { feenableexcept(FE_DIVBYZERO); },
     []() -> const char* {
       volatile double zero = 0.0;
       volatile double quotient = 1.0 / zero;
       static_cast<void>(quotient);
       return fegetexcept() != 0 ? "a floating-point trap is enabled" : nullptr;
     }},
    {"locale", [] { uselocale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))); },
     []() -> const char* {
       return uselocale(static_cast<locale_t>(nullptr)) != LC_GLOBAL_LOCALE
                  ? "the thread has a locale of its own"
                  : nullptr;
     }},
    {"cancel",
     [] {
       pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
       pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
     },
     []() -> const char* {
       int state = 0;
       int type = 0;
       pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
       pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
       return state != PTHREAD_CANCEL_ENABLE    ? "cancellation is disabled"
              : type != PTHREAD_CANCEL_DEFERRED ? "cancellation is asynchronous"
                                                : nullptr;
     }},
    // One processor of those allowed; the process's first thread keeps them all.
    {"affinity",
     [] {
       cpu_set_t set;
       if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0)
         return;
       for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
         if (CPU_ISSET(cpu, &set)) {
           CPU_ZERO(&set);
           CPU_SET(cpu, &set);
           pthread_setaffinity_np(pthread_self(), sizeof set, &set);
           return;
         }
       }
     },
     []() -> const char* {
       cpu_set_t own;
       cpu_set_t first;
       if (pthread_getaffinity_np(pthread_self(), sizeof own, &own) != 0 ||
           sched_getaffinity(::getpid(), sizeof first, &first) != 0)
         return "the affinity cannot be read";
       return CPU_EQUAL(&own, &first) ? nullptr : "the thread is bound to fewer processors";
     }},
    {"alt_stack",
     [] {
       stack_t off{};
       off.ss_flags = SS_DISABLE;
       sigaltstack(&off, nullptr);
     },
     []() -> const char* {
       stack_t current{};
       sigaltstack(nullptr, &current);
       return (current.ss_flags & SS_DISABLE) != 0 ? "the alternate signal stack is off" : nullptr;
     }},
};

template <std::size_t I>
TestResult change_state() {
  STATE_PAIRS[I].change();
  return TestResult{};
}

template <std::size_t I>
TestResult check_state() {
  if (const char* stale = STATE_PAIRS[I].stale())
    return TestResult{std::string(stale)};
  return TestResult{};
}

// On two threads the first of these holds its worker until the others, one after
// another on the second worker, are done: the report's order is fixed.
std::atomic<bool> g_last_ran{false};

TestResult wait_for_the_last() {
  using namespace std::chrono_literals;
  for (int i = 0; i < 10000 && !g_last_ran.load(); ++i)
    std::this_thread::sleep_for(1ms);
  // Time for the last one's report, which follows its body.
  std::this_thread::sleep_for(200ms);
  std::printf("the others are done\n");
  return TestResult{};
}

TestResult print_and_pass() {
  std::printf("passing\n");
  return TestResult{};
}

TestResult print_and_fail() {
  std::printf("failing\n");
  return TestResult{std::string("it had to")};
}

TestResult run_last() {
  g_last_ran.store(true);
  return TestResult{};
}

// A test that changes its thread and then ends it: the worker that takes the next test
// must not start from what it left.
TestResult block_and_end_thread() {
  STATE_PAIRS[0].change();
  pthread_exit(nullptr);
}

TestResult check_mask() {
  if (const char* stale = STATE_PAIRS[0].stale())
    return TestResult{std::string(stale)};
  return TestResult{};
}

TestDescriptor test(std::string name, TestResult (*body)()) {
  TestDescriptor d;
  d.name = std::move(name);
  d.source_path = "selftests/faults/worker_suite.cpp";
  d.start_line = 1;
  d.start_col = 1;
  d.body = body;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("worker::counts_first", count_runs));
  tests.push_back(test("worker::counts_second", count_runs));
  tests.push_back(test("worker::name_stack", print_name_and_stack));
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((tests.push_back(
          test(std::string("state::") + STATE_PAIRS[I].name + "::a_changes", change_state<I>)),
      tests.push_back(
          test(std::string("state::") + STATE_PAIRS[I].name + "::b_sees_fresh", check_state<I>))),
     ...);
  }
  (std::make_index_sequence<std::size(STATE_PAIRS)>());
  tests.push_back(test("ended::a_blocks_and_ends", block_and_end_thread));
  tests.push_back(test("ended::b_sees_fresh", check_mask));
  tests.push_back(test("order::a_waits", wait_for_the_last));
  tests.push_back(test("order::b_passes", print_and_pass));
  tests.push_back(test("order::c_fails", print_and_fail));
  tests.push_back(test("order::d_last", run_last));
  tests.push_back(test("order::e_ignored", print_and_pass));
  tests.back().ignore = true;
  tests.back().ignore_message = "not today";
  return testrun::run_suite(argc, argv, tests);
}

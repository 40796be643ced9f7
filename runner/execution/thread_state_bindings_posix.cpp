#include "runner/execution/thread_state_bindings.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>

namespace testrun {
namespace {

// A signal mask and an alternate stack are changed only by their own thread; an affinity
// by any thread that names it.
thread_local std::uint64_t t_changes = 0;
std::atomic<std::uint64_t> g_affinity_changes{0};

}  // namespace

std::uint64_t thread_state_changes() {
  return t_changes + g_affinity_changes.load(std::memory_order_relaxed);
}

}  // namespace testrun

// Every executable that links the frame has these calls bound here (the linker's --wrap,
// see runner/CMakeLists.txt); each counts the call and makes it.
extern "C" {

int __real_pthread_sigmask(int how, const sigset_t* set, sigset_t* old);
int __real_sigprocmask(int how, const sigset_t* set, sigset_t* old);
int __real_sigaltstack(const stack_t* stack, stack_t* old);
int __real_sched_setaffinity(pid_t pid, size_t size, const cpu_set_t* set);
int __real_pthread_setaffinity_np(pthread_t thread, size_t size, const cpu_set_t* set);

int __wrap_pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
  if (set != nullptr)
    ++testrun::t_changes;
  return __real_pthread_sigmask(how, set, old);
}

int __wrap_sigprocmask(int how, const sigset_t* set, sigset_t* old) {
  if (set != nullptr)
    ++testrun::t_changes;
  return __real_sigprocmask(how, set, old);
}

int __wrap_sigaltstack(const stack_t* stack, stack_t* old) {
  if (stack != nullptr)
    ++testrun::t_changes;
  return __real_sigaltstack(stack, old);
}

int __wrap_sched_setaffinity(pid_t pid, size_t size, const cpu_set_t* set) {
  testrun::g_affinity_changes.fetch_add(1, std::memory_order_relaxed);
  return __real_sched_setaffinity(pid, size, set);
}

int __wrap_pthread_setaffinity_np(pthread_t thread, size_t size, const cpu_set_t* set) {
  testrun::g_affinity_changes.fetch_add(1, std::memory_order_relaxed);
  return __real_pthread_setaffinity_np(thread, size, set);
}

}  // extern "C"

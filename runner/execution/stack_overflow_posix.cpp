#include "runner/execution/stack_overflow.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runner/core/owning_process.hpp"
#include "runner/execution/death_signals.hpp"
#include "runner/execution/stack_size.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

constexpr std::size_t ALT_STACK_SIZE = 64 * 1024;
// How far below a thread's guard area a fault still counts as running off the stack:
// covers one frame of up to this size that skips the guard.
constexpr std::size_t GUARD_REACH = 128 * 1024;

thread_local std::uintptr_t t_guard_low = 0;
thread_local std::uintptr_t t_guard_high = 0;
// The name as it was when the guard was set up; the handler must not allocate.
thread_local char t_name[256] = "";

// A frame larger than a page can start its accesses below the guard area itself, so
// faults within GUARD_REACH below the guard count as an overflow too.
void record_guard_range(std::uintptr_t stack_low, std::size_t guard_size) {
  t_guard_high = stack_low;
  const std::size_t reach = guard_size + GUARD_REACH;
  t_guard_low = t_guard_high > reach ? t_guard_high - reach : 0;
}

void record_guard_range_from_system() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0)
    return;
  void* stack_addr = nullptr;
  std::size_t stack_size = 0;
  std::size_t guard_size = 0;
  pthread_attr_getstack(&attr, &stack_addr, &stack_size);
  pthread_attr_getguardsize(&attr, &guard_size);
  pthread_attr_destroy(&attr);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  record_guard_range(reinterpret_cast<std::uintptr_t>(stack_addr), std::max(guard_size, page));
}

void set_name(std::string_view name) {
  const std::size_t length = std::min(name.size(), sizeof t_name - 1);
  std::memcpy(t_name, name.data(), length);
  t_name[length] = '\0';
}

bool set_alt_stack(void* stack) {
  stack_t alt{};
  alt.ss_sp = stack;
  alt.ss_size = ALT_STACK_SIZE;
  return sigaltstack(&alt, nullptr) == 0;
}

// Alternate stacks are kept for the next thread: unmapping memory in a process with many
// threads is costly, and the runner starts one thread per test.
std::mutex g_spare_stacks_lock;
// Never destroyed: a helper thread that outlives its test may give its stack back while
// the process's exit runs the static destructors.
std::vector<void*>& g_spare_stacks = *new std::vector<void*>;

void* take_alt_stack() {
  {
    std::lock_guard lock(g_spare_stacks_lock);
    if (!g_spare_stacks.empty()) {
      void* stack = g_spare_stacks.back();
      g_spare_stacks.pop_back();
      return stack;
    }
  }
  void* stack =
      mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return stack == MAP_FAILED ? nullptr : stack;
}

void give_back_alt_stack(void* stack) {
  std::lock_guard lock(g_spare_stacks_lock);
  g_spare_stacks.push_back(stack);
}

void append(char*& out, const char* end, const char* text) {
  while (*text != '\0' && out < end)
    *out++ = *text++;
}

void on_fault(int signal_number, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // In a child a test forked the fault is that child's own: it dies of it without a word.
  const bool overflowed =
      in_owning_process() && t_guard_high != 0 && address >= t_guard_low && address < t_guard_high;
  if (overflowed) {
    char message[400];
    char* out = message;
    const char* end = message + sizeof message;
    append(out, end, "\nthread '");
    append(out, end, t_name[0] != '\0' ? t_name : "<unknown>");
    append(out, end, "' (");
    char tid[24];
    std::snprintf(tid, sizeof tid, "%ld", static_cast<long>(gettid()));
    append(out, end, tid);
    append(out, end, ") has overflowed its stack\n");
    (void)!::write(STDERR_FILENO, message, static_cast<std::size_t>(out - message));
  }
  end_by_fatal_signal(signal_number, info, context, overflowed);
}

}  // namespace

void install_stack_overflow_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
}

void* take_worker_alt_stack() {
  return take_alt_stack();
}

void give_back_worker_alt_stack(void* stack) {
  if (stack != nullptr)
    give_back_alt_stack(stack);
}

StackOverflowGuard::StackOverflowGuard() {
  record_guard_range_from_system();
  set_name(current_thread_name());
  if (!in_owning_process())
    return;  // the handler does nothing there, and the spares' lock may be held
  void* stack = take_alt_stack();
  if (stack == nullptr)
    return;
  if (!set_alt_stack(stack)) {
    give_back_alt_stack(stack);
    return;
  }
  owned_alt_stack_ = stack;
}

StackOverflowGuard::StackOverflowGuard(const void* stack_low, void* alt_stack,
                                       std::string_view name) {
  if (stack_low != nullptr) {
    record_guard_range(reinterpret_cast<std::uintptr_t>(stack_low), STACK_GUARD_SIZE);
  } else {
    record_guard_range_from_system();
  }
  set_name(name);
  if (alt_stack != nullptr)
    lent_alt_stack_ = set_alt_stack(alt_stack);
}

StackOverflowGuard::~StackOverflowGuard() {
  if (owned_alt_stack_ == nullptr && !lent_alt_stack_)
    return;
  // Taken down before the thread ends even when it is only lent: whatever tears the
  // thread down next (a sanitizer's thread exit, for one) may unmap the alternate stack
  // it finds set, and a lent one goes on to serve the next worker.
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  sigaltstack(&disable, nullptr);
  if (owned_alt_stack_ == nullptr)
    return;
  // A forked child ending through exit() destroys the runner thread's guard too; the
  // spares' lock may have been held by another thread at the fork, so it keeps the stack.
  if (in_owning_process())
    give_back_alt_stack(owned_alt_stack_);
}

void StackOverflowGuard::rename(std::string_view name) {
  set_name(name);
}

}  // namespace testrun

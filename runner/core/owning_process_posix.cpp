#include "runner/core/owning_process.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace testrun {
namespace {

std::atomic<pid_t> g_owner{::getpid()};
// Set in every child fork() makes and cleared by a claim, so that the owner answers
// without a system call (the question comes with every captured write); once set, the
// process ids decide. A child made without fork's handlers (a raw clone, _Fork) is taken
// for the owner.
std::atomic<bool> g_forked{false};

void note_fork_in_child() {
  g_forked.store(true, std::memory_order_relaxed);
}

const int g_fork_handler = ::pthread_atfork(nullptr, nullptr, note_fork_in_child);

}  // namespace

void claim_process_ownership() {
  (void)g_fork_handler;
  g_owner.store(::getpid());
  g_forked.store(false);
}

bool in_owning_process() {
  if (!g_forked.load(std::memory_order_relaxed))
    return true;
  return g_owner.load(std::memory_order_relaxed) == ::getpid();
}

}  // namespace testrun

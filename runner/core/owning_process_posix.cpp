#include "runner/core/owning_process.hpp"

#include <unistd.h>

#include <atomic>

namespace testrun {
namespace {

// A process id, not a flag set by a fork handler: a child made by a raw clone or _Fork
// runs no fork handler, but its id differs all the same.
std::atomic<pid_t> g_owner{::getpid()};

}  // namespace

void claim_process_ownership() {
  g_owner.store(::getpid());
}

bool in_owning_process() {
  return g_owner.load(std::memory_order_relaxed) == ::getpid();
}

}  // namespace testrun

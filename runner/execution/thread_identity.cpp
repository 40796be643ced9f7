#include "runner/execution/thread_identity.hpp"

#include <atomic>

#include "runner/core/thread_id.hpp"
#include "runner/execution/capture.hpp"

namespace testrun {
namespace {

// The runner's thread is the process's first thread unless marked otherwise.
std::atomic<long> g_runner_tid{0};
thread_local ThreadIdentity t_identity;

}  // namespace

const ThreadIdentity& current_identity() {
  return t_identity;
}

IdentityScope::IdentityScope(const ThreadIdentity& identity) : saved_(t_identity) {
  t_identity = identity;
}

IdentityScope::~IdentityScope() {
  t_identity = saved_;
}

std::string current_thread_name() {
  if (t_identity.test_name != nullptr && !t_identity.test_name->empty())
    return *t_identity.test_name;
  if (is_runner_thread())
    return "main";
  return {};
}

std::string current_test_site() {
  return t_identity.test_site != nullptr && !t_identity.test_site->empty() ? *t_identity.test_site
                                                                           : "<unknown>";
}

bool on_unowned_thread() {
  if (is_runner_thread())
    return false;
  // A thread that works for no test is still owned when its output goes into a test's:
  // a harness of the caller's that stands in for a worker.
  if (t_identity.life == nullptr)
    return current_capture_target() == nullptr;
  return !t_identity.life->running();
}

void mark_runner_thread() {
  g_runner_tid.store(current_thread_id());
}

bool is_runner_thread() {
  const long marked = g_runner_tid.load();
  return marked != 0 ? marked == current_thread_id() : is_first_thread();
}

}  // namespace testrun

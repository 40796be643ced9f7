/*
 * Keeps a per-thread pointer to the innermost body's failure count; each scope saves the pointer
 * it replaces, so nested scopes must end in reverse order.
 */
#include "runner/authoring/failed_checks.hpp"

namespace testrun::detail {
namespace {

thread_local std::size_t* t_failed_checks = nullptr;

}  // namespace

FailedCheckScope::FailedCheckScope(std::size_t& count) : previous_(t_failed_checks) {
  t_failed_checks = &count;
}

FailedCheckScope::~FailedCheckScope() {
  t_failed_checks = previous_;
}

bool note_failed_check() {
  if (t_failed_checks == nullptr)
    return false;
  ++*t_failed_checks;
  return true;
}

}  // namespace testrun::detail

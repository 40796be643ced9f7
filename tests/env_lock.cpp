/*
 * Implements a process-wide lock whose holder unlocks it on destruction and marks it poisoned when
 * an abort is what ends the holder.
 */
#include "tests/env_lock.hpp"

#include <exception>
#include <type_traits>

namespace testrun {

#ifdef _WIN32
EnvLock& ENV_LOCK = *new EnvLock;
#else
// Never destroyed in effect: nothing runs at exit that a still-running check could race.
static_assert(std::is_trivially_destructible_v<EnvLock>);
constinit EnvLock ENV_LOCK;
#endif

EnvLockHolder::EnvLockHolder(EnvLock* lock)
    : lock_(lock), exceptions_at_acquire_(std::uncaught_exceptions()) {}

EnvLockHolder::EnvLockHolder(EnvLockHolder&& other) noexcept
    : lock_(other.lock_), exceptions_at_acquire_(other.exceptions_at_acquire_) {
  // The moved-from holder then does nothing when destroyed, so the mutex is unlocked only once.
  other.lock_ = nullptr;
}

EnvLockHolder::~EnvLockHolder() {
  if (lock_ == nullptr)
    return;
  // Compares counts because a holder acquired during unwinding already starts above zero.
  if (std::uncaught_exceptions() > exceptions_at_acquire_)
    lock_->poisoned_.store(true);
  lock_->mutex_.unlock();
}

EnvLockHolder EnvLock::acquire() {
  mutex_.lock();
  return EnvLockHolder(this);
}

}  // namespace testrun

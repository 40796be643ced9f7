#pragma once

#include <atomic>
#include <mutex>

namespace testrun {

class EnvLock;

// Proof that the calling check holds the environment lock; releasing it unlocks. If the
// holder is released while an exception (an abort) is in flight that was not in flight
// when it was acquired, the lock is marked poisoned first.
class EnvLockHolder {
 public:
  EnvLockHolder(EnvLockHolder&& other) noexcept;
  EnvLockHolder& operator=(EnvLockHolder&&) = delete;
  EnvLockHolder(const EnvLockHolder&) = delete;
  EnvLockHolder& operator=(const EnvLockHolder&) = delete;
  ~EnvLockHolder();

 private:
  friend class EnvLock;
  explicit EnvLockHolder(EnvLock* lock);

  EnvLock* lock_;
  int exceptions_at_acquire_;
};

// Serialises every change to the process environment and every run of the sibling
// program. The poisoned mark records that a holder aborted; it never blocks anyone.
class EnvLock {
 public:
  EnvLock() = default;
  EnvLock(const EnvLock&) = delete;
  EnvLock& operator=(const EnvLock&) = delete;

  // Blocks until the lock is free; succeeds whether or not it is poisoned.
  EnvLockHolder acquire();
  // Only tests read it: they show that an aborting holder marks the lock yet blocks no one.
  bool poisoned() const { return poisoned_.load(); }

 private:
  friend class EnvLockHolder;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

// The one process-wide lock. Never destroyed, so workers that a fail-fast exit abandons
// can still release it: trivially destructible and constant-initialised on POSIX; made
// before main and leaked on Windows, where mingw's mutex is neither.
#ifdef _WIN32
extern EnvLock& ENV_LOCK;
#else
extern constinit EnvLock ENV_LOCK;
#endif

}  // namespace testrun

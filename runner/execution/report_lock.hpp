#pragma once

#include <atomic>

namespace testrun {

// The lock reused workers report under. Held for a few microseconds at a time (a result
// line, the next test's start) by workers that are running on other cores, so it first
// spins a while before sleeping: a sleep and a wake-up per test would cost more than the
// test. A lockable type (lock, try_lock, unlock) for std::lock_guard and
// std::condition_variable_any.
class ReportLock {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  // 0 free, 1 held, 2 held and someone may sleep on it.
  std::atomic<int> state_{0};
};

}  // namespace testrun

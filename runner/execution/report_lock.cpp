#include "runner/execution/report_lock.hpp"

namespace testrun {
namespace {

// About the length of a result's report on a core of today (a few microseconds).
constexpr int SPINS = 2000;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

bool ReportLock::try_lock() {
  int expected = 0;
  return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

void ReportLock::lock() {
  for (int i = 0; i < SPINS; ++i) {
    if (state_.load(std::memory_order_relaxed) == 0 && try_lock())
      return;
    relax();
  }
  // Marked as slept on before sleeping, so that the holder's unlock wakes a sleeper.
  while (state_.exchange(2, std::memory_order_acquire) != 0)
    state_.wait(2, std::memory_order_relaxed);
}

void ReportLock::unlock() {
  if (state_.exchange(0, std::memory_order_release) == 2)
    state_.notify_one();
}

}  // namespace testrun

#pragma once

#include <memory>

namespace testrun {

// What a fresh thread starts with that a test can change for its own thread alone: the
// signal mask, the floating-point environment (rounding, exception flags and traps), the
// thread's locale, cancellation state and type, CPU affinity and the alternate signal
// stack. A worker that runs one test after another takes it when it starts and puts it
// back before each test, so that no test inherits what the one before it left.
// Process-wide state (umask, working directory, environment) is beyond it.
class FreshThreadState {
 public:
  FreshThreadState();  // the calling thread's state now
  ~FreshThreadState();
  FreshThreadState(const FreshThreadState&) = delete;
  FreshThreadState& operator=(const FreshThreadState&) = delete;

  // Puts the state back on the calling thread, which must be the one it was taken on.
  // What lives in the system (mask, alternate stack, affinity) is read and put back only
  // when the thread's calls may have changed it, and once in a while regardless.
  void restore();

  // Keeps the calling thread from being cancelled until the next restore(): a worker's
  // own waits between tests must never act on a request a test left pending, which would
  // unwind through code that cannot be unwound.
  static void hold_cancellation();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace testrun

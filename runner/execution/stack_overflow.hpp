#pragma once

namespace testrun {

// Installs the process-wide handler that recognises a thread running into its stack
// guard page: it writes "\nthread '{}' ({}) has overflowed its stack\n" to standard error
// and lets the process die of the fault. Other faults die as they would without it.
void install_stack_overflow_handler();

// Gives the calling thread an alternate signal stack and records its guard range, so the
// handler can run and recognise an overflow. Held for the life of the thread.
class StackOverflowGuard {
 public:
  StackOverflowGuard();
  ~StackOverflowGuard();
  StackOverflowGuard(const StackOverflowGuard&) = delete;
  StackOverflowGuard& operator=(const StackOverflowGuard&) = delete;

 private:
  void* alt_stack_ = nullptr;
};

}  // namespace testrun

#pragma once

#include <string_view>

namespace testrun {

// Installs the process-wide handler that recognises a thread running into its stack
// guard page: it writes "\nthread '{}' ({}) has overflowed its stack\n" to standard error
// and lets the process die of the fault. Other faults die as they would without it.
void install_stack_overflow_handler();

// An alternate signal stack for a worker thread the frame starts: taken before the thread
// starts and given back only after it has been joined, so that the thread never has to
// take it down again (null when there is none to be had, or no need on this system).
void* take_worker_alt_stack();
void give_back_worker_alt_stack(void* stack);

// Gives the calling thread an alternate signal stack and records its guard range, so the
// handler can run and recognise an overflow. Held for the life of the thread.
class StackOverflowGuard {
 public:
  // Asks the system where the calling thread's stack lies; the guard's own alternate
  // stack is taken down again when it ends.
  StackOverflowGuard();
  // For a worker whose stack the frame placed itself, with its guard area right below
  // `stack_low` (null: ask the system). `alt_stack` comes from take_worker_alt_stack and
  // stays set up until the guard ends; its owner keeps it.
  StackOverflowGuard(const void* stack_low, void* alt_stack, std::string_view name);
  ~StackOverflowGuard();

  // The name an overflow message gives the calling thread from now on (a worker that
  // runs one test after another).
  static void rename(std::string_view name);
  StackOverflowGuard(const StackOverflowGuard&) = delete;
  StackOverflowGuard& operator=(const StackOverflowGuard&) = delete;

 private:
  void* owned_alt_stack_ = nullptr;
  bool lent_alt_stack_ = false;
};

}  // namespace testrun

#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

namespace testrun {

// The stack of a worker thread, placed by the frame so that the thread knows where its
// guard area lies without asking the system. Kept for the next worker once the thread is
// joined: mapping and unmapping stacks is dear in a process with many threads.
struct WorkerStack {
  std::size_t size = 0;       // usable bytes, as the worker stack size asks
  void* mapping = nullptr;    // the guard area, then the stack; null: the system places it
  void* low = nullptr;        // the lowest usable byte, right above the guard area
  void* alt_stack = nullptr;  // the alternate signal stack lent to the thread, or null
};

// A stack of `size` usable bytes with the frame's guard area below it, and an alternate
// signal stack. When no memory can be had the system places the stack (`mapping` null).
WorkerStack take_worker_stack(std::size_t size);
// Only after the thread that ran on it has been joined.
void give_back_worker_stack(WorkerStack& stack);

// Starts `entry(arg)` on a new joinable thread on `stack`; 0 or the error number.
int start_worker_thread(pthread_t& thread, const WorkerStack& stack, void* (*entry)(void*),
                        void* arg);

// Names the calling thread for the system (debuggers, process listings); the frame's own
// messages use the full name, which the system may shorten.
void set_system_thread_name(const std::string& name);

// The same for a reused worker's next test, without a system call where it can be left:
// the name reaches the system when the thread asks for its own name through the frame's
// binding of pthread_getname_np. Until then the system shows the name the thread was
// created with, never an earlier test's: a name the system took for one test is put back
// to that at the next. Only ever called by a worker between its tests.
void set_system_thread_name_when_asked(const std::string& name);

}  // namespace testrun

#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

namespace testrun {

// Starts `entry(arg)` on a new joinable thread with a stack of `stack_size` bytes (and, on
// POSIX, the frame's guard area below it); 0 or the error number.
int start_worker_thread(pthread_t& thread, std::size_t stack_size, void* (*entry)(void*),
                        void* arg);

// Names the calling thread for the system (debuggers, process listings); the frame's own
// messages use the full name, which the system may shorten.
void set_system_thread_name(const std::string& name);

}  // namespace testrun

#include "runner/execution/worker_thread_start.hpp"

#include "runner/execution/stack_size.hpp"

namespace testrun {

int start_worker_thread(pthread_t& thread, std::size_t stack_size, void* (*entry)(void*),
                        void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_attr_setguardsize(&attr, STACK_GUARD_SIZE);
  const int error = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  return error;
}

void set_system_thread_name(const std::string& name) {
  // The kernel keeps 15 bytes of a thread name; messages use the full name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace testrun

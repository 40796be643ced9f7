/*
 * Relies on Linux giving a process's first thread the process id.
 */
#include "runner/core/thread_id.hpp"

#include <unistd.h>

namespace testrun {

long current_thread_id() {
  return static_cast<long>(gettid());
}

bool is_first_thread() {
  return gettid() == getpid();
}

}  // namespace testrun

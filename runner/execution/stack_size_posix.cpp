/*
 * Rewrites the process's default thread attributes, starting from the current ones and storing
 * them only if the stack size is accepted.
 */
#include "runner/execution/stack_size.hpp"

#include <pthread.h>

namespace testrun {

void apply_default_stack_size() {
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) != 0)
    return;
  pthread_attr_setguardsize(&attr, STACK_GUARD_SIZE);
  if (pthread_attr_setstacksize(&attr, worker_stack_size()) == 0) {
    pthread_setattr_default_np(&attr);
  }
  pthread_attr_destroy(&attr);
}

}  // namespace testrun

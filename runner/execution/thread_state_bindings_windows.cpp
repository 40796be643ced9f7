#include "runner/execution/thread_state_bindings.hpp"

namespace testrun {

// Windows threads have no signal mask or alternate stack, and a reused worker there puts
// back only what needs no system call.
std::uint64_t thread_state_changes() {
  return 0;
}

}  // namespace testrun

#include "runner/execution/stack_size.hpp"

namespace testrun {

// A thread's stack is reserved from the size its creator passes or, without one, from the
// executable's header: the system has no process-wide default to change. Threads that
// tests start with std::thread get the executable's reserve (2 MiB with this toolchain).
void apply_default_stack_size() {}

}  // namespace testrun

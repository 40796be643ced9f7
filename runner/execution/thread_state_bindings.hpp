#pragma once

#include <cstdint>

namespace testrun {

// How many calls the calling thread has made, through the frame's link-time bindings,
// that can change its signal mask, its alternate signal stack or its CPU affinity. A
// reused worker reads that state from the system only when the count moved since the
// last test (or now and then, for a change made where no binding reaches: a shared
// library, a bare system call), so that a test that changes none of it costs no system
// call to undo.
std::uint64_t thread_state_changes();

}  // namespace testrun

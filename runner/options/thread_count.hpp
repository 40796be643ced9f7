#pragma once

#include <cstddef>

#include "runner/core/environment.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// How many tests may run at once (at least 1): --test-threads, else the thread-count
// setting, else the processor count. A thread-count setting that is not a positive number
// aborts the runner's thread (exit status 101).
std::size_t effective_thread_count(const RunOptions& options, const Environment& env);

}  // namespace testrun

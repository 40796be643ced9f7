#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

#include "runner/execution/completion_channel.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// A test's worker thread, joined by finish_worker.
struct WorkerHandle {
  pthread_t thread{};
  // Set when something escaped the worker after its result was sent.
  std::shared_ptr<std::atomic<bool>> ended_abnormally;
};

// Starts one test. Exactly one CompletedTest for `run_index` arrives on the channel:
// before this returns (ignored tests, or a worker that had to run on this thread because
// the system could not create one right now), or later from the worker thread.
std::optional<WorkerHandle> start_test(const RunOptions& options, bool force_ignore,
                                       std::size_t run_index, TestDescriptor test,
                                       const std::shared_ptr<CompletionChannel>& channel);

// Joins the test's worker; an Ok outcome of a worker that then ended abnormally becomes
// FailedWithMessage "panicked after reporting success".
void finish_worker(std::optional<WorkerHandle> handle, TestOutcome& outcome);

}  // namespace testrun

#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/core/time_limits.hpp"
#include "runner/execution/completion_channel.hpp"
#include "runner/execution/result_sink.hpp"
#include "runner/execution/worker_thread_start.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// What a worker needs to run one test.
struct TestJob {
  bool no_capture = false;
  // A passing test's output is kept to the end of the run only when the report shows it.
  bool keeps_passing_output = false;
  // Reported ignored without running (`--bench` without `--test`); a reused worker's
  // job only, as start_test takes the flag itself.
  bool force_ignore = false;
  // Whether the test's time is measured: with time limits, and always by the C++
  // conventions, whose JUnit document shows it.
  bool measured = false;
  std::optional<TimeLimitSettings> time_limits;
  std::size_t run_index = 0;
  TestDescriptor test;
};

// The job of running `test` as the options ask: capture, which output is kept, time
// limits.
TestJob job_for(const RunOptions& options, std::size_t run_index, TestDescriptor test);

// A test's worker thread and its stack, both released by finish_worker.
struct WorkerHandle {
  pthread_t thread{};
  WorkerStack stack;
};

// Starts one test. Exactly one CompletedTest for `run_index` arrives on the channel:
// before this returns (ignored tests, or a worker that had to run on this thread because
// the system could not create one right now), or later from the worker thread.
std::optional<WorkerHandle> start_test(const RunOptions& options, bool force_ignore,
                                       std::size_t run_index, TestDescriptor test,
                                       const std::shared_ptr<CompletionChannel>& channel);

// Joins the test's worker and keeps its stack for the next one. The worker sends its
// result as its last act, so once the result is in, this waits for no more than the
// thread's exit.
void finish_worker(WorkerHandle& handle);

// Runs the job's test on the calling thread, which from now on carries the test's name,
// and sends its one result to the sink. For a worker thread of the frame.
void run_test_job(TestJob& job, ResultSink& sink);

// The same on the runner's own thread, standing in for a worker the system could not
// create right now; the thread's identity is put back afterwards.
void run_test_job_in_place(TestJob& job, ResultSink& sink);

// Called on the calling thread when a test ends it (pthread_exit), before the test's
// result is sent: a reused worker then hands the test it takes next to a new worker.
void set_thread_ending_hook(void (*hook)(void*), void* context);

}  // namespace testrun

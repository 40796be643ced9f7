#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "runner/execution/start_test.hpp"

namespace testrun {

// Worker threads that run one test after another (the reuse-threads mode), so that a run
// pays for its threads once. Each test still runs on a thread named after it (for the
// system at once under a debugger, otherwise when the thread asks), on a stack
// of the worker stack size, with output captured as on a fresh thread; what differs is
// that thread ids repeat and thread-local values outlive a test. Nobody hands a worker
// its tests: it gives its result to the source and takes its next test from there, so
// that a trivial test costs no wake-up of another thread.
class WorkerPool {
 public:
  // Where the workers take their tests from. Held by every worker, so that a worker left
  // behind after fail-fast still finds it.
  class Source {
   public:
    virtual ~Source() = default;
    // Takes a finished test's result; returns the worker's next test, or nothing when the
    // worker is to end. Never throws: what goes wrong stops the run there.
    virtual std::optional<TestJob> hand_in(CompletedTest result) = 0;
    // A test ended its worker's thread after the worker took `job` next: the runner's
    // thread starts a new worker for it.
    virtual void stranded(TestJob job) = 0;
  };

  // `traced`: a debugger watched the run from its start, and sees every thread's name.
  WorkerPool(std::shared_ptr<Source> source, bool traced);
  // Lets the workers go; see finish.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts a worker on `job`; 0, or the error number with `job` left as it was.
  int start(TestJob& job);

  // With `all_ended` (no worker has a test left) the workers are joined; otherwise they
  // are left behind, as fresh workers are after fail-fast.
  void finish(bool all_ended);

 private:
  struct Shared;
  struct Start;
  struct ResultGate;
  static void* entry(void* raw);

  std::shared_ptr<Shared> shared_;
  bool finished_ = false;
};

// Runs a reused worker's job on the calling thread and gives its result to `sink`: a job
// reported ignored is not run.
void run_reused_job(TestJob& job, ResultSink& sink);

}  // namespace testrun

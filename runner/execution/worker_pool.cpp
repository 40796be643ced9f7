#include "runner/execution/worker_pool.hpp"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runner/execution/fresh_thread_state.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stack_size.hpp"

namespace testrun {

// Held by the pool and by every worker.
struct WorkerPool::Shared : std::enable_shared_from_this<Shared> {
  struct Worker {
    pthread_t thread{};
    WorkerStack stack;
  };

  std::shared_ptr<Source> source;
  bool traced = false;
  std::mutex mutex;  // guards workers
  std::vector<Worker> workers;

  int start(TestJob& job);
};

// What a new worker is handed.
struct WorkerPool::Start {
  std::shared_ptr<Shared> shared;
  WorkerStack stack;
  TestJob job;
};

// A worker's result goes to the source, which answers with the worker's next test. When
// the test ended the thread, that next test goes back to the source for a new worker.
struct WorkerPool::ResultGate final : ResultSink {
  explicit ResultGate(Shared& pool) : shared(pool) {}

  void send(CompletedTest result) override {
    // Reporting writes, and a write is a cancellation point: a request the test left
    // pending must not unwind through the report.
    FreshThreadState::hold_cancellation();
    next = shared.source->hand_in(std::move(result));
    if (!thread_ending || !next)
      return;
    // Not started from here: a new thread takes its creator's signal mask and affinity,
    // which the ended test may have changed.
    shared.source->stranded(std::move(*next));
    next.reset();
  }

  Shared& shared;
  bool thread_ending = false;
  std::optional<TestJob> next;
};

int WorkerPool::Shared::start(TestJob& job) {
  Worker worker;
  worker.stack = take_worker_stack(worker_stack_size());
  auto start = std::make_unique<Start>();
  start->shared = shared_from_this();
  start->stack = worker.stack;
  start->job = std::move(job);
  // Started and listed in one hold, so that finish sees every worker started before it.
  const std::lock_guard lock(mutex);
  const int error = start_worker_thread(worker.thread, worker.stack, entry, start.get());
  if (error != 0) {
    job = std::move(start->job);
    give_back_worker_stack(worker.stack);
    return error;
  }
  static_cast<void>(start.release());  // owned by the worker now
  workers.push_back(worker);
  return 0;
}

WorkerPool::WorkerPool(std::shared_ptr<Source> source, bool traced)
    : shared_(std::make_shared<Shared>()) {
  shared_->source = std::move(source);
  shared_->traced = traced;
}

WorkerPool::~WorkerPool() {
  finish(false);
}

int WorkerPool::start(TestJob& job) {
  return shared_->start(job);
}

void* WorkerPool::entry(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  const std::shared_ptr<Shared> shared = start->shared;
  ResultGate gate(*shared);
  set_thread_ending_hook([](void* self) { static_cast<ResultGate*>(self)->thread_ending = true; },
                         &gate);
  // Set up once for the worker's life; each test only renames it.
  StackOverflowGuard guard(start->stack.low, start->stack.alt_stack, "");
  FreshThreadState fresh;
  std::optional<TestJob> job = std::move(start->job);
  start.reset();
  while (job) {
    if (!job->force_ignore && !job->test.ignore) {
      // Without a debugger nothing shows a thread's system name unless the thread asks
      // for it (the frame's messages use its own copy): naming it is left until then.
      if (shared->traced)
        set_system_thread_name(job->test.name);
      else
        set_system_thread_name_when_asked(job->test.name);
      StackOverflowGuard::rename(job->test.name);
      // What the last test changed on its thread is undone: each test starts as on a
      // fresh thread.
      fresh.restore();
    }
    run_reused_job(*job, gate);
    job = std::move(gate.next);
    gate.next.reset();
  }
  return nullptr;
}

void WorkerPool::finish(bool all_ended) {
  if (finished_)
    return;
  finished_ = true;
  std::vector<Shared::Worker> workers;
  {
    const std::lock_guard lock(shared_->mutex);
    workers.swap(shared_->workers);
  }
  for (Shared::Worker& worker : workers) {
    if (all_ended) {
      pthread_join(worker.thread, nullptr);
      give_back_worker_stack(worker.stack);
    } else {
      pthread_detach(worker.thread);  // its stack stays with it
    }
  }
}

void run_reused_job(TestJob& job, ResultSink& sink) {
  if (job.force_ignore || job.test.ignore) {
    sink.send(CompletedTest{
        job.run_index, std::move(job.test), TestOutcome::ignored(), std::nullopt, {}});
    return;
  }
  run_test_job(job, sink);
}

}  // namespace testrun

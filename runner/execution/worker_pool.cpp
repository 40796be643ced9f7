#include "runner/execution/worker_pool.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "runner/execution/abort.hpp"
#include "runner/execution/fresh_thread_state.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stack_size.hpp"

namespace testrun {

// Held by the pool and by every worker, so that a worker left behind after fail-fast
// still finds its queue.
struct WorkerPool::Shared {
  std::shared_ptr<CompletionChannel> channel;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<TestJob> jobs;
  bool closed = false;
  // Workers not yet ended: a test may end its worker's thread (pthread_exit), and the
  // next submission replaces it.
  std::size_t alive = 0;

  // The next job, or nothing once the pool is closed.
  std::optional<TestJob> next() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [this] { return closed || !jobs.empty(); });
    if (jobs.empty())
      return std::nullopt;
    TestJob job = std::move(jobs.front());
    jobs.pop_front();
    return job;
  }
};

// What a new worker is handed.
struct WorkerPool::Start {
  std::shared_ptr<Shared> shared;
  WorkerStack stack;
};

WorkerPool::WorkerPool(std::size_t max_threads, std::shared_ptr<CompletionChannel> channel)
    : max_threads_(max_threads), shared_(std::make_shared<Shared>()) {
  shared_->channel = std::move(channel);
}

WorkerPool::~WorkerPool() {
  finish(false);
}

void* WorkerPool::entry(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  const std::shared_ptr<Shared> shared = std::move(start->shared);
  // Counted out however the thread ends. A test that ends the thread (pthread_exit) has
  // it counted out before its result goes, so that the run loop, which submits the next
  // test on that result, starts a new worker instead of queueing for this one.
  struct Alive {
    Shared& shared;
    bool counted_out = false;
    void count_out() {
      if (std::exchange(counted_out, true))
        return;
      const std::lock_guard lock(shared.mutex);
      --shared.alive;
    }
    ~Alive() { count_out(); }
  } alive{*shared};
  set_thread_ending_hook([](void* self) { static_cast<Alive*>(self)->count_out(); }, &alive);
  // Set up once for the worker's life; each test only renames it.
  StackOverflowGuard guard(start->stack.low, start->stack.alt_stack, "");
  const FreshThreadState fresh;
  FreshThreadState::hold_cancellation();
  while (std::optional<TestJob> job = shared->next()) {
    set_system_thread_name(job->test.name);
    StackOverflowGuard::rename(job->test.name);
    // What the last test changed on its thread is undone: each test starts as on a fresh
    // thread.
    fresh.restore();
    run_test_job(*job, *shared->channel);
    FreshThreadState::hold_cancellation();
  }
  return nullptr;
}

void WorkerPool::submit(TestJob job) {
  // A new worker is counted in before it starts, so that it can count itself out.
  std::size_t alive = 0;
  bool start_worker = false;
  {
    const std::lock_guard lock(shared_->mutex);
    alive = shared_->alive;
    start_worker = alive < max_threads_;
    if (start_worker)
      ++shared_->alive;
  }
  if (start_worker) {
    Worker worker;
    worker.stack = take_worker_stack(worker_stack_size());
    auto start = std::make_unique<Start>(Start{shared_, worker.stack});
    const int error = start_worker_thread(worker.thread, worker.stack, entry, start.get());
    if (error == 0) {
      start.release();  // owned by the worker now
      workers_.push_back(worker);
    } else {
      {
        const std::lock_guard lock(shared_->mutex);
        --shared_->alive;
      }
      give_back_worker_stack(worker.stack);
      if (alive == 0) {
        if (error != EAGAIN)
          abort_test("failed to spawn thread to run test: " + std::string(std::strerror(error)));
        // A temporary limit and no worker alive: run the test here instead.
        run_test_job_in_place(job, *shared_->channel);
        return;
      }
      // The workers there are take the test.
    }
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
  }
  shared_->ready.notify_one();
}

void WorkerPool::finish(bool all_idle) {
  if (finished_)
    return;
  finished_ = true;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->jobs.clear();
  }
  shared_->ready.notify_all();
  for (Worker& worker : workers_) {
    if (all_idle) {
      pthread_join(worker.thread, nullptr);
      give_back_worker_stack(worker.stack);
    } else {
      pthread_detach(worker.thread);  // its stack stays with it
    }
  }
}

}  // namespace testrun

#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "runner/execution/completion_channel.hpp"
#include "runner/execution/start_test.hpp"

namespace testrun {

// Worker threads that run one test after another (the reuse-threads mode), so that a run
// pays for its threads once. Each test still runs on a thread named after it, on a stack
// of the worker stack size, with output captured as on a fresh thread; what differs is
// that thread ids repeat and thread-local values outlive a test.
class WorkerPool {
 public:
  WorkerPool(std::size_t max_threads, std::shared_ptr<CompletionChannel> channel);
  // Lets idle workers end; see finish.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a test for the next free worker, starting a worker while fewer than
  // `max_threads` exist. Its one result arrives on the channel.
  void submit(TestJob job);

  // Ends the workers. With `all_idle` (every submitted test's result has been received)
  // they are joined; otherwise the ones still running an abandoned test are left behind,
  // as fresh workers are after fail-fast.
  void finish(bool all_idle);

 private:
  struct Shared;
  struct Start;
  struct Worker {
    pthread_t thread{};
    WorkerStack stack;
  };
  static void* entry(void* raw);

  std::size_t max_threads_;
  std::shared_ptr<Shared> shared_;
  std::vector<Worker> workers_;
  bool finished_ = false;
};

}  // namespace testrun

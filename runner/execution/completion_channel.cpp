/*
 * One mutex guards the queue and a condition variable wakes the receiver, whose waits test the
 * queue itself, so a result sent before the wait began is not missed.
 */
#include "runner/execution/completion_channel.hpp"

namespace testrun {

void CompletionChannel::send(CompletedTest result) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(result));
  }
  ready_.notify_one();
}

CompletedTest CompletionChannel::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !queue_.empty(); });
  return pop_front();
}

std::optional<CompletedTest> CompletionChannel::receive_until(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
    return std::nullopt;
  }
  return pop_front();
}

// Needs mutex_ held and a non-empty queue; both receive methods ensure this first.
CompletedTest CompletionChannel::pop_front() {
  CompletedTest front = std::move(queue_.front());
  queue_.pop_front();
  return front;
}

}  // namespace testrun

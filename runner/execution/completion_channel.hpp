#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "runner/core/test_outcome.hpp"
#include "runner/execution/result_sink.hpp"

namespace testrun {

// Unbounded first-in-first-out queue of finished tests: many senders (workers), one
// receiver (the run loop). Senders hold it through a shared pointer, so it stays open for
// tests still running when the run loop stops reading.
class CompletionChannel final : public ResultSink {
 public:
  using Clock = std::chrono::steady_clock;

  void send(CompletedTest result) override;
  // Waits without a time limit.
  CompletedTest receive();
  // Waits at most until `deadline`; nothing when no result came by then.
  std::optional<CompletedTest> receive_until(Clock::time_point deadline);

 private:
  CompletedTest pop_front();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<CompletedTest> queue_;
};

}  // namespace testrun

#include "runner/execution/run_loop.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <optional>

#include "runner/execution/body_marks.hpp"
#include "runner/execution/start_test.hpp"

namespace testrun {

RunLoop::RunLoop(const RunOptions& options, const RunSettings& settings, ReportWriter& writer,
                 RunState& state)
    : options_(options),
      settings_(settings),
      writer_(writer),
      state_(state),
      force_ignore_(!options.run_tests) {}

void RunLoop::run(std::vector<NumberedTest> tests, std::size_t threads) {
  if (threads <= 1) {
    run_single(std::move(tests));
  } else {
    run_parallel(std::move(tests), threads);
  }
}

void RunLoop::record_result(CompletedTest result) {
  if (state_.log_file) {
    state_.log_file->write_run_line(result.descriptor, result.outcome, result.exec_time);
  }
  writer_.test_finished(result);
  state_.count_result(std::move(result));
}

bool RunLoop::stops_run(const TestOutcome& outcome) const {
  return options_.fail_fast && outcome.is_failure();
}

void RunLoop::run_single(std::vector<NumberedTest> tests) {
  for (auto& [run_index, test] : tests) {
    note_test_starting(run_index);
    writer_.test_started(test);
    auto handle = start_test(options_, force_ignore_, run_index, std::move(test), channel_);
    CompletedTest result = channel_->receive();
    finish_worker(std::move(handle), result.outcome);
    const bool stop = stops_run(result.outcome);
    record_result(std::move(result));
    if (stop)
      return;
  }
}

void RunLoop::run_parallel(std::vector<NumberedTest> tests, std::size_t threads) {
  using Clock = CompletionChannel::Clock;
  struct Deadline {
    std::size_t run_index;
    TestDescriptor test;
    Clock::time_point at;
  };
  std::map<std::size_t, std::optional<WorkerHandle>> running;
  std::deque<Deadline> deadlines;  // in start order, so the front is always the earliest
  std::size_t pending = 0;
  auto next = tests.begin();

  while (pending > 0 || next != tests.end()) {
    while (pending < threads && next != tests.end()) {
      auto& [run_index, test] = *next++;
      const Clock::time_point deadline = Clock::now() + settings_.long_running_notice;
      note_test_starting(run_index);
      writer_.test_started(test);
      deadlines.push_back({run_index, test, deadline});
      running[run_index] =
          start_test(options_, force_ignore_, run_index, std::move(test), channel_);
      ++pending;
    }

    std::optional<CompletedTest> result;
    while (!result) {
      if (deadlines.empty()) {
        result = channel_->receive();
        break;
      }
      result = channel_->receive_until(deadlines.front().at);
      const Clock::time_point now = Clock::now();
      while (!deadlines.empty() && deadlines.front().at <= now) {
        if (running.contains(deadlines.front().run_index)) {
          writer_.test_timed_out(deadlines.front().test);
        }
        deadlines.pop_front();
      }
    }

    auto entry = running.find(result->run_index);
    std::optional<WorkerHandle> handle = std::move(entry->second);
    running.erase(entry);
    finish_worker(std::move(handle), result->outcome);
    const bool stop = stops_run(result->outcome);
    record_result(std::move(*result));
    --pending;
    // Stopping leaves the channel open, so tests still running deliver into it unread.
    if (stop)
      return;
  }
}

}  // namespace testrun

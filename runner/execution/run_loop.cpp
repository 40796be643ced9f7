/*
 * Feeds planned tests to workers and turns each completed test into a log line, a report event and
 * a count. Fresh workers deliver into one shared channel that the calling thread reads: with one
 * thread, each result is read before the next test starts; with more, free places are refilled
 * before each wait. With reused threads the whole loop is handed over, and only the recording step
 * comes back here as a callback.
 */
#include "runner/execution/run_loop.hpp"

#include <algorithm>
#include <chrono>

#include "runner/execution/reused_run.hpp"

namespace testrun {

RunLoop::RunLoop(const RunOptions& options, ReportWriter& writer, RunState& state)
    : options_(options), writer_(writer), state_(state), force_ignore_(!options.run_tests) {}

void RunLoop::run(const std::vector<PlannedTest>& tests) {
  const std::size_t threads = options_.threads;
  if (options_.reuse_threads) {
    run_on_reused_workers(options_, writer_, tests, threads,
                          [this](CompletedTest result) { record_result(std::move(result)); });
    return;
  }
  if (threads <= 1) {
    run_single(tests);
  } else {
    run_parallel(tests, threads);
  }
}

// The result is moved into the count last because the log line and the report still read it. If
// either of them throws, the result stays uncounted.
void RunLoop::record_result(CompletedTest result) {
  if (state_.log_file) {
    // The log shows times only when asked for, whatever was measured.
    state_.log_file->write_run_line(result.descriptor, result.outcome,
                                    options_.time_limits ? result.exec_time : std::nullopt);
  }
  writer_.test_finished(result);
  state_.count_result(std::move(result));
}

bool RunLoop::stops_run(const TestOutcome& outcome) const {
  return options_.fail_fast && outcome.is_failure();
}

std::optional<WorkerHandle> RunLoop::launch(std::size_t run_index, TestDescriptor test) {
  return start_test(options_, force_ignore_, run_index, std::move(test), channel_);
}

// A finished test's worker is joined only after the next test has started: by then it has
// long exited, so the run loop waits once per test, on the channel.
void RunLoop::run_single(const std::vector<PlannedTest>& tests) {
  std::optional<WorkerHandle> finished;
  bool stopped = false;
  for (const PlannedTest& planned : tests) {
    TestDescriptor test = prepared_test(options_, *planned.test);
    writer_.test_started(test);
    std::optional<WorkerHandle> handle = launch(planned.run_index, std::move(test));
    if (finished)
      finish_worker(*finished);
    // The handle is empty for a test that needed no worker. Its result still comes through the
    // channel, so the receive below is unconditional.
    finished = std::move(handle);
    CompletedTest result = channel_->receive();
    // Decided before the result is moved into record_result, yet acted on only afterwards, so the
    // failure that stops the run is still reported.
    stopped = stops_run(result.outcome);
    record_result(std::move(result));
    if (stopped)
      break;
  }
  // Joins the last worker, also after a fail-fast stop: its result has already been received.
  if (finished)
    finish_worker(*finished);
}

void RunLoop::run_parallel(const std::vector<PlannedTest>& tests, std::size_t threads) {
  using Clock = CompletionChannel::Clock;
  struct Running {
    std::size_t run_index;
    // Points at the registered descriptor, since the prepared copy is moved into the launch; a
    // notice prepares a fresh copy from it.
    const TestDescriptor* test;
    Clock::time_point deadline;
    bool noticed;
    std::optional<WorkerHandle> handle;
  };
  std::vector<Running> running;  // in start order, so deadlines ascend
  running.reserve(std::min(threads, tests.size()));
  std::vector<WorkerHandle> finished;
  auto next = tests.begin();
  bool stopped = false;

  while (!stopped && (!running.empty() || next != tests.end())) {
    while (running.size() < threads && next != tests.end()) {
      const PlannedTest& planned = *next++;
      const Clock::time_point deadline = Clock::now() + options_.long_running_notice;
      TestDescriptor test = prepared_test(options_, *planned.test);
      writer_.test_started(test);
      running.push_back({planned.run_index, planned.test, deadline, false, std::nullopt});
      running.back().handle = launch(planned.run_index, std::move(test));
    }
    for (WorkerHandle& handle : finished)
      finish_worker(handle);
    finished.clear();

    std::optional<CompletedTest> result;
    while (!result) {
      // The first entry without a notice has the nearest deadline. Once all have had theirs, no
      // deadline is left to wake for and the wait can block.
      const auto waiting =
          std::find_if(running.begin(), running.end(), [](const Running& r) { return !r.noticed; });
      if (waiting == running.end()) {
        result = channel_->receive();
        break;
      }
      result = channel_->receive_until(waiting->deadline);
      const Clock::time_point now = Clock::now();
      // One wake can owe several notices: with deadlines at 10.0 s and 10.2 s and a wake at 10.3
      // s, both are written. The pass also runs when a result has just arrived, so an overdue test
      // gets its notice before its result.
      for (Running& r : running) {
        if (!r.noticed && r.deadline <= now) {
          r.noticed = true;
          writer_.test_timed_out(prepared_test(options_, *r.test));
        }
      }
    }

    // Matched by run index because repeated rounds can have the same test running twice. The
    // lookup relies on every received index having an entry here.
    const auto entry = std::find_if(running.begin(), running.end(), [&](const Running& r) {
      return r.run_index == result->run_index;
    });
    if (entry->handle)
      finished.push_back(std::move(*entry->handle));
    running.erase(entry);
    // Stopping leaves the channel open, so tests still running deliver into it unread.
    stopped = stops_run(result->outcome);
    record_result(std::move(*result));
  }
  for (WorkerHandle& handle : finished)
    finish_worker(handle);
}

}  // namespace testrun

#include "runner/execution/reused_run.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "runner/execution/abort.hpp"
#include "runner/execution/report_lock.hpp"
#include "runner/execution/worker_pool.hpp"

namespace testrun {
namespace {

using Clock = std::chrono::steady_clock;

class ReusedRun final : public WorkerPool::Source {
 public:
  ReusedRun(const RunOptions& options, ReportWriter& writer, const std::vector<PlannedTest>& tests,
            std::size_t threads, RecordResult record)
      : options_(options),
        writer_(writer),
        tests_(tests),
        threads_(threads),
        notices_(threads > 1),
        record_(std::move(record)) {
    if (notices_)
      running_.reserve(std::min(threads, tests.size()));
  }

  std::optional<TestJob> hand_in(CompletedTest result) override;
  void stranded(TestJob job) override;

  // The runner's part: the first starts, then waiting for the end.
  void run(WorkerPool& pool);

 private:
  // A test started and not yet recorded; only kept for the long-running notices.
  struct Running {
    std::size_t run_index;
    const TestDescriptor* test;
    Clock::time_point deadline;
    bool noticed;
  };

  // The next test of the plan, reported started; nothing once the run stopped or the
  // plan is done. With the lock held.
  std::optional<TestJob> claim();
  // Notices every test whose notice fell due, in start order. With the lock held.
  void notice_due(Clock::time_point now);
  // With the lock held.
  void stop(std::exception_ptr error);
  // Starts a worker on `job`, or runs it here while the system cannot start one.
  void launch(WorkerPool& pool, TestJob job);

  const RunOptions& options_;
  ReportWriter& writer_;
  const std::vector<PlannedTest>& tests_;
  const std::size_t threads_;
  const bool notices_;  // one test at a time gets none
  const RecordResult record_;

  // Guards everything below, the writer, the log and the run state: one worker reports
  // at a time, and claims the next test in the same hold.
  ReportLock mutex_;
  std::condition_variable_any changed_;  // the runner's thread waits on it
  std::size_t next_ = 0;                 // the plan's next test to start
  std::size_t out_ = 0;                  // tests started and not yet recorded or abandoned
  bool stopped_ = false;
  std::exception_ptr error_;
  std::vector<Running> running_;  // in start order
  std::deque<TestJob> stranded_;
};

// The runner's thread standing in for a worker: the next test comes back to it.
struct RunHere final : ResultSink {
  explicit RunHere(WorkerPool::Source& from) : source(from) {}
  void send(CompletedTest result) override { next = source.hand_in(std::move(result)); }
  WorkerPool::Source& source;
  std::optional<TestJob> next;
};

std::optional<TestJob> ReusedRun::claim() {
  if (stopped_ || next_ >= tests_.size())
    return std::nullopt;
  const PlannedTest& planned = tests_[next_++];
  Clock::time_point deadline{};
  if (notices_)
    deadline = Clock::now() + options_.long_running_notice;
  TestJob job = job_for(options_, planned.run_index, prepared_test(options_, *planned.test));
  job.force_ignore = !options_.run_tests;
  writer_.test_started(job.test);
  if (notices_)
    running_.push_back({planned.run_index, planned.test, deadline, false});
  return job;
}

void ReusedRun::notice_due(Clock::time_point now) {
  for (Running& r : running_) {
    if (!r.noticed && r.deadline <= now) {
      r.noticed = true;
      writer_.test_timed_out(prepared_test(options_, *r.test));
    }
  }
}

void ReusedRun::stop(std::exception_ptr error) {
  stopped_ = true;
  if (!error_)
    error_ = std::move(error);
  changed_.notify_one();
}

std::optional<TestJob> ReusedRun::hand_in(CompletedTest result) {
  const std::lock_guard lock(mutex_);
  // After a stop the result is never recorded, as the run loop of fresh threads leaves
  // it unread.
  if (!stopped_) {
    try {
      if (notices_) {
        notice_due(Clock::now());
        for (auto r = running_.begin(); r != running_.end(); ++r) {
          if (r->run_index == result.run_index) {
            running_.erase(r);
            break;
          }
        }
      }
      const bool stops = options_.fail_fast && result.outcome.is_failure();
      record_(std::move(result));
      if (stops)
        stop(nullptr);
      else if (std::optional<TestJob> job = claim())
        return job;
    } catch (...) {
      stop(std::current_exception());
    }
  }
  if (--out_ == 0)
    changed_.notify_one();
  return std::nullopt;
}

void ReusedRun::stranded(TestJob job) {
  const std::lock_guard lock(mutex_);
  stranded_.push_back(std::move(job));
  changed_.notify_one();
}

void ReusedRun::launch(WorkerPool& pool, TestJob job) {
  std::optional<TestJob> next = std::move(job);
  while (next) {
    const int error = pool.start(*next);
    if (error == 0)
      return;
    if (error != EAGAIN)
      abort_test("failed to spawn thread to run test: " + std::string(std::strerror(error)));
    // A temporary limit: this thread runs the test, and tries again for the next.
    RunHere here(*this);
    run_reused_job(*next, here);
    next = std::move(here.next);
  }
}

void ReusedRun::run(WorkerPool& pool) {
  std::vector<TestJob> first;
  {
    const std::lock_guard lock(mutex_);
    while (first.size() < threads_) {
      std::optional<TestJob> job = claim();
      if (!job)
        break;
      first.push_back(std::move(*job));
    }
    out_ = first.size();
  }
  for (TestJob& job : first)
    launch(pool, std::move(job));

  std::unique_lock lock(mutex_);
  while (!stopped_ && out_ > 0) {
    if (!stranded_.empty()) {
      TestJob job = std::move(stranded_.front());
      stranded_.pop_front();
      lock.unlock();
      launch(pool, std::move(job));
      lock.lock();
      continue;
    }
    std::optional<Clock::time_point> due;
    for (const Running& r : running_) {
      if (!r.noticed) {
        due = r.deadline;  // the earliest: deadlines ascend in start order
        break;
      }
    }
    if (!due) {
      changed_.wait(lock);
      continue;
    }
    changed_.wait_until(lock, *due);
    try {
      if (!stopped_)
        notice_due(Clock::now());
    } catch (...) {
      stop(std::current_exception());
    }
  }
  const bool all_ended = out_ == 0;
  const std::exception_ptr error = error_;
  lock.unlock();
  pool.finish(all_ended);
  if (error)
    std::rethrow_exception(error);
}

}  // namespace

void run_on_reused_workers(const RunOptions& options, ReportWriter& writer,
                           const std::vector<PlannedTest>& tests, std::size_t threads,
                           RecordResult record) {
  auto run = std::make_shared<ReusedRun>(options, writer, tests, std::max<std::size_t>(threads, 1),
                                         std::move(record));
  WorkerPool pool(run, options.traced);
  run->run(pool);
}

}  // namespace testrun

/*
 * Checks run_on_reused_workers, which runs a plan of tests on a limited number of worker threads
 * and passes each result to a callback. A fixture holds the tests and their plan, and a recording
 * writer notes starts, notices and finishes as strings, so most checks compare the order of those
 * events. The cases cover one and several threads, stopping at the first failure, a writer that
 * throws, tests that end their own thread, and the notice for a slow test. The plan must be built
 * after the last test is added and before the run.
 */
#include "runner/execution/reused_run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/io_error.hpp"
#include "runner/execution/capture_streams.hpp"

namespace testrun {
namespace {

using namespace std::chrono_literals;

// Every event the run loop reports, in order; a finish may be made to fail.
class RecordingWriter final : public ReportWriter {
 public:
  void discovery_started() override {}
  void test_discovered(const TestDescriptor&, std::string_view) override {}
  void discovery_finished(const DiscoveryCounts&) override {}
  void run_started(std::size_t, std::optional<std::uint64_t>) override {}
  void test_started(const TestDescriptor& test) override { add("started " + test.name); }
  void test_timed_out(const TestDescriptor& test) override { add("noticed " + test.name); }
  void test_finished(const CompletedTest& result) override {
    // Throws before the event is added, so a failed finish leaves only its "started" entry in the
    // list.
    if (result.descriptor.name == fail_on)
      throw io_error_from_errno(28);
    add("finished " + result.descriptor.name);
  }
  bool run_finished(const RunState&) override { return true; }

  // Returns a copy made under the lock, so the caller can inspect it while a leftover worker is
  // still running.
  std::vector<std::string> taken() {
    const std::lock_guard lock(mutex_);
    return events_;
  }
  std::string fail_on;

 private:
  // The run loop writes under its own lock; this one is for reading while workers that
  // were left behind may still run.
  void add(std::string event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

struct Fixture {
  std::vector<TestDescriptor> registered;
  // Entries point into registered, so growing that vector after planning could leave them
  // dangling, and a copied Fixture would still point into the one it was copied from.
  std::vector<PlannedTest> plan;

  void add(std::string name, TestBody body, bool ignore = false) {
    TestDescriptor test;
    test.name = std::move(name);
    test.source_path = "selftests/execution/reused_run_test.cpp";
    test.start_line = 1;
    test.start_col = 1;
    test.kind = TestKind::Unit;
    test.body = std::move(body);
    test.ignore = ignore;
    registered.push_back(std::move(test));
  }
  // After the last add: the registry no longer moves.
  void plan_all() {
    for (std::size_t i = 0; i < registered.size(); ++i)
      plan.push_back({i, &registered[i]});
  }
};

TestResult passes() {
  return TestResult{};
}

class ReusedRun : public ::testing::Test {
 protected:
  // The stream dispatch is in place for the whole of each test and is taken out again afterwards,
  // even when an assertion has failed.
  void SetUp() override { install_stream_dispatch(); }
  void TearDown() override { remove_stream_dispatch(); }

  // The callback writes first and records second. If the writer throws, the result is not recorded
  // and the exception travels out of run, taking the earlier records with it.
  std::vector<CompletedTest> run(const Fixture& fixture, RunOptions options,
                                 RecordingWriter& writer) {
    std::vector<CompletedTest> recorded;
    run_on_reused_workers(options, writer, fixture.plan, options.threads,
                          [&](CompletedTest result) {
                            writer.test_finished(result);
                            recorded.push_back(std::move(result));
                          });
    return recorded;
  }
};

// The ignored test b still gets a start and a finish and is recorded as ignored. The body of c
// returns a text, which counts as a failure but does not stop the run, since fail_fast is not set.
TEST_F(ReusedRun, OneThreadStartsEachTestAfterTheLastResult) {
  Fixture fixture;
  fixture.add("a", passes);
  fixture.add("b", passes, true);
  fixture.add("c", [] { return TestResult{"no"}; });
  fixture.plan_all();
  RecordingWriter writer;
  const std::vector<CompletedTest> recorded = run(fixture, RunOptions{}, writer);
  EXPECT_EQ(writer.taken(), (std::vector<std::string>{"started a", "finished a", "started b",
                                                      "finished b", "started c", "finished c"}));
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[1].outcome, TestOutcome::ignored());
  EXPECT_TRUE(recorded[2].outcome.is_failure());
}

// The first starts come before any result, as the run loop of fresh threads fills its
// places first; later each start follows the result that freed its place.
TEST_F(ReusedRun, SeveralThreadsKeepAtMostTheirCountStarted) {
  Fixture fixture;
  // Numbering from 1000 gives t1000 to t1199, names of equal length whose text order matches plan
  // order.
  for (int i = 0; i < 200; ++i)
    fixture.add("t" + std::to_string(1000 + i), passes);
  fixture.plan_all();
  RunOptions options;
  options.threads = 3;
  RecordingWriter writer;
  const std::vector<CompletedTest> recorded = run(fixture, options, writer);
  const std::vector<std::string> events = writer.taken();
  // 200 tests give one start and one finish each.
  ASSERT_EQ(events.size(), 400u);
  EXPECT_EQ(events[0], "started t1000");
  EXPECT_EQ(events[1], "started t1001");
  EXPECT_EQ(events[2], "started t1002");
  int pending = 0;
  int next = 1000;
  // Replays the events as a counter: a start adds one and a finish takes one away. The counter
  // must stay at three or below and end at zero, which shows that each started test also finished.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].starts_with("started ")) {
      EXPECT_EQ(events[i], "started t" + std::to_string(next++)) << i;  // in plan order
      ++pending;
      EXPECT_LE(pending, 3) << i;
      // Past the first places, a start comes right after a result.
      if (i >= 3) {
        EXPECT_TRUE(events[i - 1].starts_with("finished ")) << i;
      }
    } else {
      --pending;
    }
  }
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(recorded.size(), 200u);
}

TEST_F(ReusedRun, FailFastStartsNothingAfterTheFailureAndAbandonsTheRest) {
  Fixture fixture;
  // Static, because the abandoned body may still read the flag after run has returned; the lambda
  // can then use it without capturing a local that could be gone.
  static std::atomic<bool> release{false};
  fixture.add("a_slow", [] {
    while (!release.load())
      std::this_thread::sleep_for(1ms);
    return TestResult{};
  });
  fixture.add("b_fails", [] { return TestResult{"no"}; });
  fixture.add("c_never", passes);
  fixture.plan_all();
  RunOptions options;
  // Two places are needed: a_slow holds one until release is set, while b_fails fails on the
  // other. With a single thread, a_slow would block the run for good.
  options.threads = 2;
  options.fail_fast = true;
  RecordingWriter writer;
  const std::vector<CompletedTest> recorded = run(fixture, options, writer);
  EXPECT_EQ(writer.taken(),
            (std::vector<std::string>{"started a_slow", "started b_fails", "finished b_fails"}));
  EXPECT_EQ(recorded.size(), 1u);
  release.store(true);  // the abandoned test ends; its result is never recorded
  // Gives the abandoned worker time to finish; an event written late would make the count exceed
  // three.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(writer.taken().size(), 3u);
}

TEST_F(ReusedRun, AWriterErrorEndsTheRunOnTheRunnersThread) {
  Fixture fixture;
  fixture.add("a", passes);
  fixture.add("b", passes);
  fixture.add("c", passes);
  fixture.plan_all();
  RecordingWriter writer;
  writer.fail_on = "b";
  // The error raised while the finish of b is written has to surface from run itself, on the
  // calling thread, and c must not be started.
  EXPECT_THROW(run(fixture, RunOptions{}, writer), IoError);
  EXPECT_EQ(writer.taken(), (std::vector<std::string>{"started a", "finished a", "started b"}));
}

// The ended worker's place goes to a new worker, which runs the next test.
TEST_F(ReusedRun, ATestEndingItsThreadFailsAndTheRunGoesOn) {
  Fixture fixture;
  // pthread_exit does not return, so the body yields no result and the worker thread ends with it.
  fixture.add("a_ends", []() -> TestResult { pthread_exit(nullptr); });
  fixture.add("b", passes);
  fixture.add("c_ends", []() -> TestResult { pthread_exit(nullptr); });
  fixture.add("d", passes);
  fixture.plan_all();
  // The same plan runs with one and with two threads. With one, b can only run if the place lost
  // to a_ends is filled again.
  for (const std::size_t threads : {1u, 2u}) {
    RunOptions options;
    options.threads = threads;
    RecordingWriter writer;
    const std::vector<CompletedTest> recorded = run(fixture, options, writer);
    ASSERT_EQ(recorded.size(), 4u) << threads;
    std::size_t ended = 0;
    // Results are told apart by outcome rather than by position, because two workers may finish in
    // either order.
    for (const CompletedTest& result : recorded) {
      if (result.outcome.kind == TestOutcome::Kind::FailedWithMessage) {
        EXPECT_EQ(result.outcome.message, "the test ended its thread before it finished");
        ++ended;
      } else {
        EXPECT_EQ(result.outcome, TestOutcome::ok()) << result.descriptor.name;
      }
    }
    EXPECT_EQ(ended, 2u) << threads;
  }
}

// The runner's thread writes the notice while the test runs, once, between its start
// and its result; a quick test gets none.
TEST_F(ReusedRun, ALongTestIsNoticedOnce) {
  Fixture fixture;
  fixture.add("a_quick", passes);
  fixture.add("b_slow", [] {
    std::this_thread::sleep_for(300ms);
    return TestResult{};
  });
  fixture.plan_all();
  RunOptions options;
  options.threads = 2;
  // The 300 ms sleep of b_slow is well past this limit, while a_quick ends long before it.
  options.long_running_notice = 100ms;
  RecordingWriter writer;
  run(fixture, options, writer);
  const std::vector<std::string> events = writer.taken();
  // Two starts, two finishes and one notice. The quick finish comes third, so the notice sits at
  // index 3, just before the slow finish.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(std::count(events.begin(), events.end(), "noticed b_slow"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "noticed a_quick"), 0);
  EXPECT_EQ(events.back(), "finished b_slow");
  EXPECT_EQ(events[3], "noticed b_slow");
}

}  // namespace
}  // namespace testrun

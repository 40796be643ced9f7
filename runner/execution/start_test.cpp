#include "runner/execution/start_test.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "runner/core/console_write.hpp"
#include "runner/core/forced_unwind.hpp"
#include "runner/core/page_buffer.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/abort_payload.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/classify_outcome.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stack_size.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/execution/worker_thread_start.hpp"
#include "runner/reports/run_state.hpp"

namespace testrun {
namespace {

constexpr std::string_view THREAD_ENDED_MESSAGE = "the test ended its thread before it finished";

struct ThreadEndingHook {
  void (*hook)(void*) = nullptr;
  void* context = nullptr;
};
thread_local ThreadEndingHook t_thread_ending;

// A fresh worker's start: the job and where to send its result, and the stack the frame
// placed it on.
struct WorkerContext {
  TestJob job;
  std::shared_ptr<CompletionChannel> channel;
  WorkerStack stack;  // a copy: the run loop keeps the handle's
};

std::string site_of(const TestDescriptor& test) {
  return site_text(test.source_path, test.start_line, test.start_col);
}

// A body that returns a failure text says why it failed only through that text: it goes
// where an abort message would, so that every report shows it with the test's output.
void report_returned_failure(const std::string& text) {
  write_to_test_output("\nthe test returned a failure:\n" + text + "\n");
}

// Runs the body and returns the abort payload, if any. Writes the abort message for an
// exception that did not come from the abort primitive (which wrote its own).
TESTRUN_CATCHES_FORCED_UNWIND
std::optional<AbortPayload> run_body(const TestDescriptor& test) {
  ThreadIdentity in_body = current_identity();
  in_body.in_test_body = true;
  const IdentityScope running(in_body);
  try {
    if (TestResult failure = test.body()) {
      report_returned_failure(*failure);
      return AbortPayload{std::move(*failure), "text"};
    }
    return std::nullopt;
  } catch (TestAbort& abort) {
    return abort.take_payload();
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must finish unwinding
  } catch (...) {
    AbortPayload payload = payload_of(std::current_exception());
    report_abort(payload_text(payload), site_of(test));
    return payload;
  }
}

// `decided` is set once the outcome is known, for a failure that escapes afterwards.
TESTRUN_CATCHES_FORCED_UNWIND
CompletedTest run_worker_steps(TestJob& job, std::optional<TestOutcome::Kind>& decided,
                               ResultSink& channel) {
  auto buffer = std::make_shared<CaptureBuffer>();
  const CaptureTargetScope capture(job.no_capture ? nullptr : buffer.get());
  std::optional<std::chrono::steady_clock::time_point> start;
  if (job.measured)
    start = std::chrono::steady_clock::now();
  mark_body_started(job.run_index);
  // Shared with the helper threads the test starts, which may outlive it.
  const auto life = std::make_shared<TestLife>(job.run_index);
  std::optional<AbortPayload> payload;
  try {
    ThreadIdentity working = current_identity();
    working.life = life.get();
    const IdentityScope living(working);
    payload = run_body(job.test);
  } catch (abi::__forced_unwind&) {
    life->end();
    // The body ended its own thread (pthread_exit, or a cancellation): the thread never
    // returns, so the result goes now, with what the test printed, and the unwinding
    // goes on.
    set_capture_target(nullptr);  // before the output leaves
    mark_body_ended(job.run_index, true);
    if (t_thread_ending.hook != nullptr)
      t_thread_ending.hook(t_thread_ending.context);
    channel.send(CompletedTest{job.run_index, std::move(job.test),
                               TestOutcome::failed_with_message(std::string(THREAD_ENDED_MESSAGE)),
                               std::nullopt, buffer->take()});
    throw;
  }
  life->end();
  std::optional<Duration> exec_time;
  if (start)
    exec_time = std::chrono::steady_clock::now() - *start;
  set_capture_target(nullptr);
  TestOutcome outcome = classify_outcome(job.test, payload, job.time_limits, exec_time);
  // Reported as a test ignored with that reason is, in every format: with its reason and
  // without output (what it printed before the skip is dropped with the rest of its run).
  const bool skipped = payload && payload->skipped;
  if (skipped)
    job.test.ignore_message = payload->text;
  decided = outcome.kind;
  const bool failing = outcome.is_failure();
  payload.reset();  // a large message goes before the output travels on to the report
  PageBuffer output = skipped ? PageBuffer() : buffer->take();
  // An output kept to the end of the run gives back its spare pages (leaving room for the
  // note the report adds to a failure's message) and, supervised, moves to where the
  // supervisor can read it; done here, on the test's own thread. One that is dropped once
  // reported is left as it is: copying it would be wasted.
  if (outcome.is_failure() || job.keeps_passing_output)
    output.release_spare(outcome.kind == TestOutcome::Kind::FailedWithMessage
                             ? RunState::NOTE_PREFIX.size() + outcome.message.size()
                             : 0);
  CompletedTest result{job.run_index, std::move(job.test), std::move(outcome), exec_time,
                       std::move(output)};
  // A failure is told before its body is marked ended: a death that comes before its
  // report then finds it decided, with its own message and output.
  if (failing) {
    if (ProcessEndObserver* observer = process_end_observer())
      observer->failure_decided(result);
  }
  mark_body_ended(job.run_index, failing);
  return result;
}

// Runs the test with the calling thread dressed as its worker, and puts the thread's
// identity back afterwards (the runner's thread may stand in for a worker). Sending is
// the worker's last act, so that the run loop learns everything, an escape from the
// steps included, from the one result.
TESTRUN_CATCHES_FORCED_UNWIND
void run_as_worker(TestJob& job, ResultSink& channel) {
  // The identity points at these, which outlive the test (the descriptor itself goes
  // with the result).
  const std::string name = job.test.name;
  const std::string site = site_of(job.test);
  const IdentityScope identity(ThreadIdentity{&name, &site, false, nullptr, job.run_index});
  std::optional<CompletedTest> result;
  std::optional<TestOutcome::Kind> decided;
  try {
    result = run_worker_steps(job, decided, channel);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    mark_body_ended(job.run_index, true);
    // Never leave the run loop waiting for a result that cannot come. A test that had
    // passed is not let off by a failure of the worker after it.
    const std::string message = decided == TestOutcome::Kind::Ok
                                    ? "panicked after reporting success"
                                    : payload_text(payload_of(std::current_exception()));
    result = CompletedTest{
        job.run_index, job.test, TestOutcome::failed_with_message(message), std::nullopt, {}};
  }
  channel.send(std::move(*result));
}

void* worker_entry(void* raw) {
  std::unique_ptr<WorkerContext> ctx(static_cast<WorkerContext*>(raw));
  const std::string& name = ctx->job.test.name;
  set_system_thread_name(name);
  StackOverflowGuard guard(ctx->stack.low, ctx->stack.alt_stack, name);
  run_as_worker(ctx->job, *ctx->channel);
  return nullptr;
}

}  // namespace

TestJob job_for(const RunOptions& options, std::size_t run_index, TestDescriptor test) {
  TestJob job;
  job.no_capture = options.no_capture;
  job.keeps_passing_output = options.show_output;
  job.time_limits = options.time_limits;
  job.measured = options.time_limits || options.conventions == Conventions::Cpp;
  job.run_index = run_index;
  job.test = std::move(test);
  return job;
}

std::optional<WorkerHandle> start_test(const RunOptions& options, bool force_ignore,
                                       std::size_t run_index, TestDescriptor test,
                                       const std::shared_ptr<CompletionChannel>& channel) {
  if (force_ignore || test.ignore) {
    channel->send(
        CompletedTest{run_index, std::move(test), TestOutcome::ignored(), std::nullopt, {}});
    return std::nullopt;
  }
  WorkerHandle handle;
  handle.stack = take_worker_stack(worker_stack_size());
  auto ctx = std::make_unique<WorkerContext>();
  ctx->job = job_for(options, run_index, std::move(test));
  ctx->channel = channel;
  ctx->stack = handle.stack;

  const int error = start_worker_thread(handle.thread, handle.stack, worker_entry, ctx.get());
  if (error == 0) {
    ctx.release();  // owned by the worker now
    return handle;
  }
  give_back_worker_stack(handle.stack);
  if (error == EAGAIN) {
    // A temporary limit: run the test here instead; its result is on the channel on return.
    run_test_job_in_place(ctx->job, *channel);
    return std::nullopt;
  }
  abort_test("failed to spawn thread to run test: " + std::string(std::strerror(error)));
}

void finish_worker(WorkerHandle& handle) {
  pthread_join(handle.thread, nullptr);
  give_back_worker_stack(handle.stack);
}

void run_test_job(TestJob& job, ResultSink& channel) {
  run_as_worker(job, channel);
}

void run_test_job_in_place(TestJob& job, ResultSink& channel) {
  run_as_worker(job, channel);
}

void set_thread_ending_hook(void (*hook)(void*), void* context) {
  t_thread_ending = {hook, context};
}

}  // namespace testrun

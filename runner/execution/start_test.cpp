#include "runner/execution/start_test.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "runner/core/console_write.hpp"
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

namespace testrun {
namespace {

struct WorkerContext {
  bool no_capture = false;
  std::optional<TimeLimitSettings> time_limits;
  std::size_t run_index = 0;
  TestDescriptor test;
  // The thread's identity points at these, which outlive the test (the descriptor itself
  // goes with the result).
  std::string name;
  std::string site;
  std::shared_ptr<CompletionChannel> channel;
  std::shared_ptr<std::atomic<bool>> ended_abnormally = std::make_shared<std::atomic<bool>>(false);
  bool sent = false;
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

void run_worker_steps(WorkerContext& ctx) {
  auto buffer = std::make_shared<CaptureBuffer>();
  if (!ctx.no_capture)
    set_capture_target(buffer);
  std::optional<std::chrono::steady_clock::time_point> start;
  if (ctx.time_limits)
    start = std::chrono::steady_clock::now();
  mark_body_started(ctx.run_index);
  std::optional<AbortPayload> payload = run_body(ctx.test);
  std::optional<Duration> exec_time;
  if (start)
    exec_time = std::chrono::steady_clock::now() - *start;
  set_capture_target(nullptr);
  TestOutcome outcome = classify_outcome(ctx.test, payload, ctx.time_limits, exec_time);
  mark_body_ended(ctx.run_index, outcome.is_failure());
  payload.reset();  // a large message goes before the output travels on to the report
  ctx.sent = true;
  ctx.channel->send(CompletedTest{ctx.run_index, std::move(ctx.test), std::move(outcome), exec_time,
                                  buffer->take()});
}

ThreadIdentity worker_identity(const WorkerContext& ctx) {
  return ThreadIdentity{&ctx.name, &ctx.site, false};
}

// Runs the worker steps with the calling thread dressed as the test's worker, and puts
// the thread's identity back afterwards (the runner's thread may stand in for a worker).
void run_as_worker(WorkerContext& ctx) {
  if (ctx.name.empty())
    ctx.name = ctx.test.name;
  ctx.site = site_of(ctx.test);
  const IdentityScope identity(worker_identity(ctx));
  try {
    run_worker_steps(ctx);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    ctx.ended_abnormally->store(true);
    if (!ctx.sent) {
      mark_body_ended(ctx.run_index, true);
      // Never leave the run loop waiting for a result that cannot come.
      ctx.channel->send(CompletedTest{
          ctx.run_index,
          ctx.test,
          TestOutcome::failed_with_message(payload_text(payload_of(std::current_exception()))),
          std::nullopt,
          {}});
    }
  }
  set_capture_target(nullptr);
}

void* worker_entry(void* raw) {
  std::unique_ptr<WorkerContext> ctx(static_cast<WorkerContext*>(raw));
  // Named before the guard, which keeps the name for its overflow line.
  ctx->name = ctx->test.name;
  const IdentityScope identity(worker_identity(*ctx));
  set_system_thread_name(ctx->test.name);
  StackOverflowGuard guard;
  run_as_worker(*ctx);
  return nullptr;
}

}  // namespace

std::optional<WorkerHandle> start_test(const RunOptions& options, bool force_ignore,
                                       std::size_t run_index, TestDescriptor test,
                                       const std::shared_ptr<CompletionChannel>& channel) {
  if (force_ignore || test.ignore) {
    channel->send(
        CompletedTest{run_index, std::move(test), TestOutcome::ignored(), std::nullopt, {}});
    return std::nullopt;
  }
  auto ctx = std::make_unique<WorkerContext>();
  ctx->no_capture = options.no_capture;
  ctx->time_limits = options.time_limits;
  ctx->run_index = run_index;
  ctx->test = std::move(test);
  ctx->channel = channel;

  WorkerHandle handle;
  handle.ended_abnormally = ctx->ended_abnormally;
  const int error =
      start_worker_thread(handle.thread, worker_stack_size(), worker_entry, ctx.get());
  if (error == 0) {
    ctx.release();  // owned by the worker now
    return handle;
  }
  if (error == EAGAIN) {
    // A temporary limit: run the test here instead; its result is on the channel on return.
    run_as_worker(*ctx);
    return std::nullopt;
  }
  abort_test("failed to spawn thread to run test: " + std::string(std::strerror(error)));
}

void finish_worker(std::optional<WorkerHandle> handle, TestOutcome& outcome) {
  if (!handle)
    return;
  pthread_join(handle->thread, nullptr);
  if (handle->ended_abnormally->load() && outcome.kind == TestOutcome::Kind::Ok) {
    outcome = TestOutcome::failed_with_message("panicked after reporting success");
  }
}

}  // namespace testrun

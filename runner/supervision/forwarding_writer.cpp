#include "runner/supervision/forwarding_writer.hpp"

#include "runner/reports/run_state.hpp"
#include "runner/supervision/wire_records.hpp"

namespace testrun {
ForwardingWriter::ForwardingWriter(std::unique_ptr<ReportWriter> inner, SupervisionLink& link,
                                   const RunOptions& options, const RunPlan& plan)
    : inner_(std::move(inner)), link_(link), show_output_(options.show_output), plan_(plan) {}

template <class Tell, class Write>
void ForwardingWriter::forward(Tell tell, Write write) {
  SupervisionBoard& board = link_.board();
  // Begun before the supervisor is told, so that a supervisor that counts more events
  // begun than it heard of knows the missing one wrote nothing yet.
  board.event_start.store(board.console.bytes.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
  board.event_open.store(1, std::memory_order_relaxed);
  // One event at a time: the run loop's thread begins them, or with reused threads the
  // worker that holds the report lock.
  const std::uint64_t event = board.events_begun.fetch_add(1, std::memory_order_release);
  tell(event);
  write();
  board.event_end.store(board.console.bytes.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
  board.event_open.store(0, std::memory_order_release);
}

void ForwardingWriter::run_started(std::size_t test_count,
                                   std::optional<std::uint64_t> shuffle_seed) {
  forward(
      [&](std::uint64_t) {
        link_.send(encode_record(RunStartedRecord{test_count, shuffle_seed}));
      },
      [&] { inner_->run_started(test_count, shuffle_seed); });
}

void ForwardingWriter::test_started(const TestDescriptor& test) {
  // Told even when the writer writes nothing now: the test starts right after, and the
  // supervisor must know it ran if the process ends during it. The start goes to the
  // board's log, which costs no message; only a full log sends one.
  const std::size_t run_index =
      starts_ < plan_.tests.size() ? plan_.tests[starts_].run_index : plan_.runs;
  ++starts_;
  forward(
      [&](std::uint64_t event) {
        if (!link_.log_start(event, run_index))
          link_.send(encode_record(TestStartedRecord{run_index, test, false}));
      },
      [&] { inner_->test_started(test); });
}

void ForwardingWriter::test_timed_out(const TestDescriptor& test) {
  forward(
      [&](std::uint64_t event) {
        link_.send(encode_record(TestTimedOutRecord{test, event}));
      },
      [&] { inner_->test_timed_out(test); });
}

void ForwardingWriter::test_finished(const CompletedTest& result) {
  // A failure its worker told as decided: the supervisor has it, the event names it.
  if (result.outcome.is_failure()) {
    if (link_.take_decided(result.run_index)) {
      forward(
          [&](std::uint64_t event) {
            link_.send(encode_record(TestReportedRecord{result.run_index, event}));
          },
          [&] { inner_->test_finished(result); });
      return;
    }
  }
  const bool with_output = closing_shows_output(result.outcome) && !result.captured_output.empty();
  // A large output goes to the shared file once instead of through the pipe.
  const std::optional<OutputPlace> place =
      with_output && result.captured_output.size() >= SHARED_OUTPUT_MIN
          ? link_.keep_output(result.captured_output)
          : std::nullopt;
  forward(
      [&](std::uint64_t event) { link_.send(encode_record(result, with_output, place, event)); },
      [&] { inner_->test_finished(result); });
}

bool ForwardingWriter::run_finished(const RunState& state) {
  link_.send(encode_record(RunFinishedRecord{state.exec_time, state.unowned_failures}));
  // The closing part is this process's alone from here on, whatever becomes of it.
  link_.board().run_finished.store(1, std::memory_order_release);
  return inner_->run_finished(state);
}

void ForwardingWriter::benchmark_starting(std::size_t run_index, const TestDescriptor& test) {
  link_.send(encode_record(TestStartedRecord{run_index, test, true}));
}

// The output the supervisor's copy of the writer shows: a failure's, and a passing test's
// with show-output, as every format's event or closing part does.
bool ForwardingWriter::closing_shows_output(const TestOutcome& outcome) const {
  if (outcome.kind == TestOutcome::Kind::Ok)
    return show_output_;
  return outcome.is_failure();
}

}  // namespace testrun

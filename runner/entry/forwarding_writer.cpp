#include "runner/entry/forwarding_writer.hpp"

#include <chrono>

#include "runner/core/wire_records.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/reports/run_state.hpp"

namespace testrun {

ForwardingWriter::ForwardingWriter(std::unique_ptr<ReportWriter> inner, SupervisionLink& link,
                                   const RunOptions& options)
    : inner_(std::move(inner)), link_(link), show_output_(options.show_output) {}

template <class Write>
void ForwardingWriter::forward(WireWriter& message, Write write) {
  SupervisionBoard& board = link_.board();
  // Begun before the message goes, so that a supervisor that counts more events begun
  // than it received knows the missing one wrote nothing yet.
  board.event_start.store(board.console.bytes.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
  board.event_open.store(1, std::memory_order_relaxed);
  board.events_begun.fetch_add(1, std::memory_order_release);
  link_.send(message);
  write();
  board.event_end.store(board.console.bytes.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
  board.event_open.store(0, std::memory_order_release);
}

void ForwardingWriter::run_started(std::size_t test_count,
                                   std::optional<std::uint64_t> shuffle_seed) {
  WireWriter message(WireKind::RunStarted);
  message.u64(test_count).u8(shuffle_seed ? 1 : 0).u64(shuffle_seed.value_or(0));
  forward(message, [&] { inner_->run_started(test_count, shuffle_seed); });
}

void ForwardingWriter::test_started(const TestDescriptor& test) {
  // Sent even when the writer writes nothing now: the test starts right after, and the
  // supervisor must know it ran if the process ends during it.
  WireWriter message(WireKind::TestStarted);
  message.u64(starting_run_index());
  write_descriptor(message, test);
  forward(message, [&] { inner_->test_started(test); });
}

void ForwardingWriter::test_timed_out(const TestDescriptor& test) {
  WireWriter message(WireKind::TestTimedOut);
  write_descriptor(message, test);
  forward(message, [&] { inner_->test_timed_out(test); });
}

void ForwardingWriter::test_finished(const CompletedTest& result) {
  WireWriter message(WireKind::TestFinished);
  write_completed(message, result, closing_shows_output(result.outcome));
  forward(message, [&] { inner_->test_finished(result); });
}

bool ForwardingWriter::run_finished(const RunState& state) {
  WireWriter message(WireKind::RunFinished);
  const auto nanoseconds =
      state.exec_time ? std::chrono::duration_cast<std::chrono::nanoseconds>(*state.exec_time)
                      : std::chrono::nanoseconds{};
  link_.send(
      message.u8(state.exec_time ? 1 : 0).u64(static_cast<std::uint64_t>(nanoseconds.count())));
  // The closing part is this process's alone from here on, whatever becomes of it.
  link_.board().run_finished.store(1, std::memory_order_release);
  return inner_->run_finished(state);
}

void ForwardingWriter::benchmark_starting(std::size_t run_index, const TestDescriptor& test) {
  WireWriter message(WireKind::BenchStarted);
  message.u64(run_index);
  write_descriptor(message, test);
  link_.send(message);
}

// The output the supervisor's copy of the writer shows: a failure's, and a passing test's
// with show-output, as every format's event or closing part does.
bool ForwardingWriter::closing_shows_output(const TestOutcome& outcome) const {
  if (outcome.kind == TestOutcome::Kind::Ok)
    return show_output_;
  return outcome.is_failure();
}

}  // namespace testrun

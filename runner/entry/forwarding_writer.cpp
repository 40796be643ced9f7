#include "runner/entry/forwarding_writer.hpp"

#include <chrono>

#include "runner/core/wire_records.hpp"
#include "runner/reports/run_state.hpp"

namespace testrun {

ForwardingWriter::ForwardingWriter(std::unique_ptr<ReportWriter> inner, SupervisionLink& link,
                                   const RunOptions& options)
    : inner_(std::move(inner)),
      link_(link),
      format_(options.format),
      show_output_(options.show_output),
      has_report_files_(options.junit_file || options.json_file) {}

void ForwardingWriter::run_started(std::size_t test_count,
                                   std::optional<std::uint64_t> shuffle_seed) {
  WireWriter message(WireKind::RunStarted);
  link_.send(message.u64(test_count).u8(shuffle_seed ? 1 : 0).u64(shuffle_seed.value_or(0)));
  inner_->run_started(test_count, shuffle_seed);
}

void ForwardingWriter::test_started(const TestDescriptor& test) {
  // Sent even when the writer writes nothing now: the test starts right after, and the
  // supervisor must know it ran if the process ends during it.
  WireWriter message(WireKind::TestStarted);
  write_descriptor(message, test);
  link_.send(message);
  inner_->test_started(test);
}

void ForwardingWriter::test_timed_out(const TestDescriptor& test) {
  WireWriter message(WireKind::TestTimedOut);
  write_descriptor(message, test);
  link_.send(message);
  inner_->test_timed_out(test);
}

void ForwardingWriter::test_finished(const CompletedTest& result) {
  WireWriter message(WireKind::TestFinished);
  write_completed(message, result, closing_shows_output(result.outcome));
  link_.send(message);
  inner_->test_finished(result);
}

bool ForwardingWriter::run_finished(const RunState& state) {
  WireWriter message(WireKind::RunFinished);
  const auto nanoseconds =
      state.exec_time ? std::chrono::duration_cast<std::chrono::nanoseconds>(*state.exec_time) : std::chrono::nanoseconds{};
  link_.send(message.u8(state.exec_time ? 1 : 0).u64(static_cast<std::uint64_t>(nanoseconds.count())));
  return inner_->run_finished(state);
}

// The closing part of a console report shows failures' output, and passing tests' with
// show-output; the XML document holds both the same way, written whole at the end. The
// JSON stream's closing line shows no output at all. Report files, which the supervisor
// writes, show it as the XML document does.
bool ForwardingWriter::closing_shows_output(const TestOutcome& outcome) const {
  if (format_ == ReportFormat::Json && !has_report_files_)
    return false;
  if (outcome.kind == TestOutcome::Kind::Ok)
    return show_output_;
  return outcome.is_failure();
}

}  // namespace testrun

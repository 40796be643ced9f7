#include "runner/supervision/report_replica.hpp"

#include <unistd.h>

#include <iterator>
#include <string>

#include "runner/core/console_track.hpp"
#include "runner/core/console_write.hpp"
#include "runner/reports/report_format_writers.hpp"
#include "runner/supervision/stderr_is_stdout.hpp"

namespace testrun {

ReportReplica::ReportReplica(const RunOptions& options,
                             const std::vector<TestDescriptor>& registered,
                             std::unique_ptr<ReportFiles> files, SharedOutputs* outputs)
    : files_(std::move(files)), outputs_(outputs) {
  if (files_ && files_->empty())
    files_.reset();
  // A JSON event and a JUnit document show outputs as the events come, and so do the
  // report files: their copies read a shared output back; the console's closing part
  // reads it only when this process writes it.
  events_show_output_ = files_ != nullptr || report_format_row(options.format).events_show_output;
  // Passing tests are kept only for a closing part that shows their output.
  state_.keep_successes = options.show_output;
  log_times_ = options.time_limits.has_value();
  auto held = std::make_unique<HeldTerminal>();
  held_ = held.get();
  writer_ = make_writer_for_run(options, registered, options.threads, ReportOutput(std::move(held)),
                                options.long_running_notice);
  // A copy in colour writes other bytes than the original while held: it cannot finish
  // an event the original was cut off in.
  console_.replica_exact = !colour_wanted(options);
}

void ReportReplica::replay_finished(CompletedTest result, std::optional<OutputPlace> place) {
  if (place && events_show_output_ && outputs_ != nullptr)
    result.captured_output = outputs_->read(*place);
  replay([&](ReportWriter& writer) { writer.test_finished(result); });
  count(std::move(result), place);
}

// A benchmark's start was never reported, so its line is written whole.
void ReportReplica::report_result(CompletedTest result, bool not_run, bool unannounced,
                                  std::optional<OutputPlace> place) {
  if (place && outputs_ != nullptr)
    result.captured_output = outputs_->read(*place);
  report([&](ReportWriter& writer) {
    if (not_run) {
      writer.test_not_run(result);
      return;
    }
    if (unannounced)
      writer.test_started(result.descriptor);
    writer.test_finished(result);
  });
  log(result);
  count(std::move(result), place);
}

// Counts a result as the run state does, its output kept in the shared file (where the
// test process may have put it already) until a completed report needs it.
void ReportReplica::count(CompletedTest result, std::optional<OutputPlace> place) {
  if (!place && outputs_ != nullptr && !result.captured_output.empty())
    place = outputs_->keep(result.captured_output);
  if (place)
    result.captured_output.clear();
  std::vector<RunState::Entry>* lists[] = {&state_.failures, &state_.successes, &state_.ignores,
                                           &state_.time_failures};
  std::size_t sizes[std::size(lists)];
  for (std::size_t i = 0; i < std::size(lists); ++i)
    sizes[i] = lists[i]->size();
  state_.count_result(std::move(result));
  if (!place)
    return;
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    if (lists[i]->size() > sizes[i]) {
      spilled_.push_back({lists[i], sizes[i], *place});
      return;
    }
  }
}

// Before a closing part is written, every stored output is put back in front of what
// the run state added to it (a failure's note).
void ReportReplica::restore_outputs() {
  for (const Spilled& s : spilled_) {
    PageBuffer& output = (*s.list)[s.index].second;
    std::string restored = outputs_->read(s.place);
    restored += output.view();
    output = PageBuffer(std::move(restored));
  }
  spilled_.clear();
}

void ReportReplica::finish_files() {
  if (!files_)
    return;
  restore_outputs();
  try {
    files_->run_finished(state_);
    files_.reset();  // complete and named; nothing more goes to them
  } catch (const IoError& error) {
    drop_files(error);
  }
}

// A report file that cannot be written is reported as any report failure is, and left
// unnamed, so that it never appears cut off; the run then fails.
void ReportReplica::drop_files(const IoError& error) {
  (void)write_fd_all(STDERR_FILENO, "error: " + report_error_text(error) + "\n");
  files_.reset();
  files_failed_ = true;
}

bool ReportReplica::drop_unfinished_files() {
  files_.reset();  // unfinished: gone, and a temporary name removed
  return files_failed_;
}

void ReportReplica::log(const CompletedTest& result) {
  if (!state_.log_file)
    return;
  try {
    state_.log_file->write_run_line(result.descriptor, result.outcome,
                                    log_times_ ? result.exec_time : std::nullopt);
  } catch (const IoError&) {
    state_.log_file.reset();  // a log that fails stops; the reports go on
  }
}

// Where the test process was cut off in the middle of an event that the copy replayed,
// the copy's bytes of that event finish it; where something else was left on the
// console's last line (a cut event that cannot be finished, output of a test without
// capture), the line is ended, and a line the copy goes on with is written whole again.
void ReportReplica::take_over_console(const SupervisionBoard& board) {
  if (console_.closed)
    return;
  const ConsoleWritten counted = console_written(board.console);
  const std::uint64_t written = counted.bytes;
  char last = counted.last;
  const bool open = board.event_open.load(std::memory_order_acquire) != 0;
  const std::uint64_t start = board.event_start.load(std::memory_order_relaxed);
  const std::uint64_t end = board.event_end.load(std::memory_order_relaxed);
  const bool in_step =
      board.events_begun.load(std::memory_order_acquire) == console_.events_replayed;
  const std::string event = held_->last_event();
  held_->take_over();
  bool as_left = in_step && !open && written == end;
  if (in_step && open && console_.replica_exact && written >= start) {
    const std::uint64_t done = written - start;
    if (done <= event.size() && (done == 0 || event[done - 1] == last)) {
      if (write_fd_all(STDOUT_FILENO, std::string_view(event).substr(done)) != 0) {
        console_.closed = true;
        return;
      }
      if (event.size() > done)
        last = event.back();
      as_left = true;
    }
  }
  // An error line on the same file as the report must not land inside a report line.
  if (last != '\n' && (!as_left || stderr_is_stdout())) {
    if (write_fd_all(STDOUT_FILENO, "\n") != 0) {
      console_.closed = true;
      return;
    }
    writer_->console_line_broken();
  }
}

// The log gets a line for each result this process reports, after those the test
// process wrote; a log that cannot be opened now just stays as it is.
void ReportReplica::begin_completing(const std::optional<std::string>& log_path) {
  console_.completing = true;
  if (!console_.closed && !held_->taken_over())
    held_->take_over();
  if (log_path) {
    try {
      state_.log_file = LogFile::open_to_append(*log_path);
    } catch (const IoError&) {
    }
  }
}

void ReportReplica::finish_report() {
  restore_outputs();
  report([&](ReportWriter& writer) { writer.run_finished(state_); });
}

}  // namespace testrun

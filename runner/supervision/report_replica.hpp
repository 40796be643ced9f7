#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "runner/core/io_error.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_files.hpp"
#include "runner/reports/report_writer.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/supervision/shared_outputs.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/terminal/held_terminal.hpp"

namespace testrun {

// The supervisor's copy of the run's report: every event the test process reported is
// replayed into a writer of the same format on a held terminal, which writes nothing
// until this process must take standard output over, and into the report files, which
// only this process writes. Results are counted as the run state counts them, with their
// outputs left where the test process put them until a closing part needs them.
class ReportReplica {
 public:
  ReportReplica(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                std::unique_ptr<ReportFiles> files, SharedOutputs* outputs);

  // An event the test process reported: it begins a fresh record of the copy's bytes.
  template <class Event>
  void replay(const Event& event) {
    ++console_.events_replayed;
    held_->begin_event();
    report(event);
  }
  // An event this process adds; once it writes the console report, to standard output.
  template <class Event>
  void report(const Event& event) {
    if (!console_.closed) {
      try {
        event(*writer_);
      } catch (const IoError&) {
        console_.closed = console_.completing;
      }
    }
    if (files_) {
      try {
        event(*files_);
      } catch (const IoError& error) {
        drop_files(error);
      }
    }
  }

  // A reported result: its output read back where the copy's events show it, counted.
  void replay_finished(CompletedTest result, std::optional<OutputPlace> place);
  // A result this process reports itself: written to the log too, then counted; its
  // output read back from `place` when it lies there.
  void report_result(CompletedTest result, bool not_run, bool unannounced,
                     std::optional<OutputPlace> place = std::nullopt);

  RunState& state() { return state_; }
  const RunState& state() const { return state_; }
  std::uint64_t events_replayed() const { return console_.events_replayed; }

  // The report files' closing part, once the test process ended with its report closed.
  void finish_files();
  // Standard output becomes this process's to write, continuing where the test process
  // left it as the board tells.
  void take_over_console(const SupervisionBoard& board);
  // From here on this process writes the report's rest: its console copy (unless closed)
  // and the log, opened to append.
  void begin_completing(const std::optional<std::string>& log_path);
  // The closing part of every copy.
  void finish_report();
  bool has_files() const { return files_ != nullptr; }
  // Leaves the console alone: the test process wrote it, or it is gone.
  void close_console() { console_.closed = true; }
  // Unfinished report files are dropped, never named; true when one failed.
  bool drop_unfinished_files();

 private:
  struct Console {
    bool replica_exact = false;
    std::uint64_t events_replayed = 0;
    // Once set, nothing more goes to the copy: it is not this process's to write, or
    // standard output failed while this process wrote it.
    bool closed = false;
    bool completing = false;
  };
  // Where the stored outputs of the run state's entries lie, by list and position.
  struct Spilled {
    std::vector<RunState::Entry>* list;
    std::size_t index;
    OutputPlace place;
  };

  void count(CompletedTest result, std::optional<OutputPlace> place);
  void restore_outputs();
  void log(const CompletedTest& result);
  void drop_files(const IoError& error);

  HeldTerminal* held_ = nullptr;
  std::unique_ptr<ReportWriter> writer_;
  Console console_;
  std::unique_ptr<ReportFiles> files_;  // null once finished, or when there are none
  bool files_failed_ = false;
  RunState state_;
  SharedOutputs* outputs_;  // null: outputs stay in memory
  bool log_times_ = false;  // the log shows times only when asked for
  bool events_show_output_ = false;
  std::vector<Spilled> spilled_;
};

}  // namespace testrun

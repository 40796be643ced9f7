#pragma once

#include <memory>

#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_writer.hpp"
#include "runner/supervision/supervision_link.hpp"

namespace testrun {

// The test process's writer in a supervised run: tells the supervisor of every run event,
// then lets the real writer report it. The supervisor replays the events into a copy of
// the writer, so it can finish the report if this process ends before the report does,
// and finish an event this process was cut off in the middle of. Captured output
// travels only where the copy shows it.
class ForwardingWriter final : public ReportWriter {
 public:
  // The run loop reports tests started in the plan's order, which tells each start's run
  // index.
  ForwardingWriter(std::unique_ptr<ReportWriter> inner, SupervisionLink& link,
                   const RunOptions& options, const RunPlan& plan);

  void discovery_started() override { inner_->discovery_started(); }
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override {
    inner_->test_discovered(test, kind_word);
  }
  void discovery_finished(const DiscoveryCounts& counts) override {
    inner_->discovery_finished(counts);
  }
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestDescriptor& test) override;
  void test_timed_out(const TestDescriptor& test) override;
  void test_finished(const CompletedTest& result) override;
  bool run_finished(const RunState& state) override;
  void test_not_run(const CompletedTest& result) override { inner_->test_not_run(result); }

  // A benchmark about to run on the runner's thread: the supervisor times it and names it
  // if it ends the process; the report shows it only when it finishes.
  void benchmark_starting(std::size_t run_index, const TestDescriptor& test);

 private:
  bool closing_shows_output(const TestOutcome& outcome) const;
  // Tells the supervisor of the event (given its number), then lets the real writer
  // write it, marking on the board that an event is being written and from which console
  // byte on.
  template <class Tell, class Write>
  void forward(Tell tell, Write write);

  std::unique_ptr<ReportWriter> inner_;
  SupervisionLink& link_;
  bool show_output_;
  const RunPlan& plan_;
  std::size_t starts_ = 0;  // tests of the plan reported started so far
};

}  // namespace testrun

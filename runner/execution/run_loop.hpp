#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/completion_channel.hpp"
#include "runner/execution/run_settings.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_writer.hpp"
#include "runner/reports/run_state.hpp"

namespace testrun {

// A selected test with its 0-based position in the selection before any shuffling.
using NumberedTest = std::pair<std::size_t, TestDescriptor>;

// Starts the tests in order, keeps at most `threads` of them running, and reports and
// counts every result in arrival order. Stops starting tests after the first failure
// when fail-fast is on; tests still running are then abandoned. Throws IoError from the
// writer or the log; the run ends at the first.
class RunLoop {
 public:
  RunLoop(const RunOptions& options, const RunSettings& settings, ReportWriter& writer,
          RunState& state);

  void run(std::vector<NumberedTest> tests, std::size_t threads);

  // Writes the log line, reports the result and then counts it.
  void record_result(CompletedTest result);

 private:
  void run_single(std::vector<NumberedTest> tests);
  void run_parallel(std::vector<NumberedTest> tests, std::size_t threads);
  bool stops_run(const TestOutcome& outcome) const;

  const RunOptions& options_;
  const RunSettings& settings_;
  ReportWriter& writer_;
  RunState& state_;
  std::shared_ptr<CompletionChannel> channel_ = std::make_shared<CompletionChannel>();
  bool force_ignore_;
};

}  // namespace testrun

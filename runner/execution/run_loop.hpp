#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/completion_channel.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/execution/start_test.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_writer.hpp"
#include "runner/reports/run_state.hpp"

namespace testrun {

// Starts the tests in order (the writer hears of each start in that order), keeps at most
// the options' thread count of them running, and reports and
// counts every result in arrival order. With reused threads the workers do it
// themselves, in the same order (reused_run.hpp). Stops starting tests after the first failure
// when fail-fast is on; tests still running are then abandoned. Throws IoError from the
// writer or the log; the run ends at the first.
class RunLoop {
 public:
  RunLoop(const RunOptions& options, ReportWriter& writer, RunState& state);

  // `tests` point into the registry, which outlives the run.
  void run(const std::vector<PlannedTest>& tests);

  // Writes the log line, reports the result and then counts it.
  void record_result(CompletedTest result);

 private:
  void run_single(const std::vector<PlannedTest>& tests);
  void run_parallel(const std::vector<PlannedTest>& tests, std::size_t threads);
  // Starts a test on a fresh worker (returned, unless it needed none).
  std::optional<WorkerHandle> launch(std::size_t run_index, TestDescriptor test);
  bool stops_run(const TestOutcome& outcome) const;

  const RunOptions& options_;
  ReportWriter& writer_;
  RunState& state_;
  std::shared_ptr<CompletionChannel> channel_ = std::make_shared<CompletionChannel>();
  bool force_ignore_;
};

}  // namespace testrun

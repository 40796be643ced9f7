#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_files.hpp"
#include "runner/supervision/shared_outputs.hpp"
#include "runner/supervision/supervision_board.hpp"

namespace testrun {

// The supervising process's side of the split, after it: the test process, the read end
// of its pipe, and the read end of the caught signals' pipe.
struct SupervisedProcess {
  pid_t pid;
  int events_fd;
  int wake_fd;
};

// Follows the test process until it ends, passing on the signals the run gets and
// killing it when a body runs past the kill limit; then decides how the run ended,
// completes the report where the test process did not, cleans up what it left and ends
// this process: with the test process's status, 101 after a death, or the signal the run
// was interrupted by.
[[noreturn]] void supervise(const RunOptions& options,
                            const std::vector<TestDescriptor>& registered, const RunPlan& plan,
                            SupervisedProcess process, std::unique_ptr<ReportFiles> files,
                            SupervisionBoard& board, SharedOutputs* outputs);

}  // namespace testrun

#pragma once

#include <chrono>

#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {

// Completes the report after the test process ended before its report did: the run's
// start when it was never reported, a result for every selected test not yet reported
// (as blame() decides for those that started, "not run" for the rest), the process's
// own failure entry when no test is blamed, then the closing part.
void complete_report(ReportReplica& replica, FollowedRun& run, const SupervisionBoard& board,
                     const RunOptions& options, const RunPlan& plan, const EndCause& cause,
                     std::chrono::steady_clock::time_point run_start);

}  // namespace testrun

#pragma once

#include <chrono>

#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/supervision/blame.hpp"
#include "runner/supervision/end_cause.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/test_process_follower.hpp"

namespace testrun {

// Completes the report after the test process ended before its report did: the run's
// start when it was never reported, a result for every selected test not yet reported
// (as blame() decides for those that started, "not run" for the rest, with `not_run`
// as the reason), the process's own failure entry when no test is blamed, then the
// closing part.
void complete_report(ReportReplica& replica, FollowedRun& run, const SupervisionBoard& board,
                     const RunOptions& options, const RunPlan& plan, const EndCause& cause,
                     std::chrono::steady_clock::time_point run_start,
                     std::string_view not_run = NOT_RUN_REASON);

// The tests of the plan without a reported result that the test process had begun: those
// reported started, then those whose body mark shows them begun (a test broke the pipe).
std::vector<FollowedRun::Running> unreported_at_end(FollowedRun& run, const SupervisionBoard& board,
                                                    const RunOptions& options, const RunPlan& plan);
// A run index's body mark, read as the supervisor's side reads the board: only within the
// plan's own count of registered tests.
std::int64_t body_mark_of(const SupervisionBoard& board, const RunPlan& plan,
                          std::size_t run_index);
// The unreported tests as blame() reads them: each name with its body mark, and whether
// its failure was told as decided.
std::vector<TestAtEnd> tests_at_end(const FollowedRun& run,
                                    const std::vector<FollowedRun::Running>& unreported,
                                    const SupervisionBoard& board, const RunPlan& plan);

// The pieces of a completed report, each written once for the first process's end and a
// run that goes on: a begun test's result as blame() judged it (passed, failed, or as its
// worker decided it), the
// failure entry of a process that ended while no test was blamed, and every planned test
// still without a result reported not run for `reason`.
void report_judged(ReportReplica& replica, FollowedRun& run, FollowedRun::Running& test,
                   const Verdict& verdict);
void report_process_failure(ReportReplica& replica, const std::string& message);
void report_left_as_not_run(ReportReplica& replica, FollowedRun& run, const RunOptions& options,
                            const RunPlan& plan, std::string_view reason);

}  // namespace testrun

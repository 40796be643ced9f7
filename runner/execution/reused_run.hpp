#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "runner/core/test_outcome.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// Records one result: the log line, the report, the count.
using RecordResult = std::function<void(CompletedTest)>;

// The run loop of the reuse-threads mode: at most `threads` workers, each of which
// records its own test's result and takes the next test of `tests` itself, under one
// lock that keeps every report event in the order the run loop of fresh threads gives it
// (a test's start right after the result that freed its place, the first `threads`
// starts before any result). The runner's thread only writes the long-running notices
// that fall due while no result comes, and waits for the end. Stops taking tests after
// the first failure with fail-fast; tests still running are then abandoned. Throws the
// first error of the writer or the log.
void run_on_reused_workers(const RunOptions& options, ReportWriter& writer,
                           const std::vector<PlannedTest>& tests, std::size_t threads,
                           RecordResult record);

}  // namespace testrun

#pragma once

#include <memory>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_files.hpp"
#include "runner/supervision/supervision_link.hpp"

namespace testrun {

// Runs and reports the planned tests, at most the options' thread count at once. Returns
// the verdict: true when no test failed. Throws IoError on the first failure of a report
// or log write. With a link, the supervising process hears of every report event first;
// report files, when given, are written beside the console report. A test process that
// goes on after another died (`continuation`) writes no report of its own: the supervisor
// writes it from what the link tells; its log lines are added to the log.
bool run_selected_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                        const RunPlan& plan, SupervisionLink* link = nullptr,
                        std::unique_ptr<ReportFiles> files = nullptr, bool continuation = false);

}  // namespace testrun

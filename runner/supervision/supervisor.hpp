#pragma once

#include <memory>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_files.hpp"
#include "runner/supervision/supervision_link.hpp"

namespace testrun {

// A test process's start: its link to the supervisor (null when the run is unsupervised)
// and what it runs. The first test process runs the whole plan and writes the console
// report; a fresh one, started after a death (`continuation`), runs the tests left and
// only tells the supervisor, which writes the report from then on.
struct SupervisedStart {
  SupervisionLink* link = nullptr;
  RunPlan plan;
  bool continuation = false;
  // Why the system refused the split (an error number), 0 when it did not.
  int refused = 0;
};

// Splits the process in two before any thread exists. The test process returns at once
// and runs and reports the tests as an unsupervised run would. The supervising process
// returns only in a fresh test process it starts after a death, when the options allow
// one (each such start returns here, in the fresh process): it follows the report
// through the link, passes SIGINT, SIGTERM, SIGHUP and SIGQUIT on, kills the test process
// when a test runs longer than the options' kill limit, and when the test process ends
// before its report, reports the culprit and goes on in a fresh process, or finishes the
// report in its format, kills the sibling process groups and removes the temporary
// directories still registered, and ends with status 101; otherwise it ends as the test
// process did. The supervisor takes the report files over and writes them, finishing them
// in either case; the test process lets go of them. Returns no link, unsplit (the files
// left as they were), when the system cannot split the process, and then says why.
SupervisedStart start_supervised_run(const RunOptions& options,
                                     const std::vector<TestDescriptor>& registered,
                                     const RunPlan& plan, std::unique_ptr<ReportFiles>& files);

}  // namespace testrun

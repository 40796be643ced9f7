#include "runner/supervision/supervisor.hpp"

namespace testrun {

// Supervision splits the process with fork, which Windows does not have: runs there are
// unsupervised, as when the split fails elsewhere.
SupervisedStart start_supervised_run(const RunOptions&, const std::vector<TestDescriptor>&,
                                     const RunPlan&, std::unique_ptr<ReportFiles>&) {
  return {};
}

}  // namespace testrun

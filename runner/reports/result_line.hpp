#pragma once

#include "runner/reports/run_state.hpp"
#include "runner/reports/report_output.hpp"

namespace testrun {

// The closing line of the console reports:
// "\ntest result: ok|FAILED. {counts}[; finished in {suite time}]\n\n"
void put_result_line(ReportOutput& out, bool colour_on, const RunState& state);

}  // namespace testrun

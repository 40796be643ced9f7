#pragma once

#include <string_view>
#include <vector>

#include "runner/reports/run_state.hpp"
#include "runner/reports/report_output.hpp"

namespace testrun {

// A result section of the final console report: "\n{label}:\n", the captured output of
// each entry with output in list order, "\n{label}:\n" again and the names sorted by bytes.
void put_section(ReportOutput& out, const std::vector<RunState::Entry>& entries,
                 std::string_view label);

}  // namespace testrun

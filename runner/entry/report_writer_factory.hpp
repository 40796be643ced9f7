#pragma once

#include <memory>

#include "runner/options/run_options.hpp"
#include "runner/reports/console_report.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The writer of a run for the chosen format; only the console formats use `layout`.
std::unique_ptr<ReportWriter> make_run_writer(const RunOptions& options, ReportOutput output,
                                              ConsoleLayout layout);

// The writer of a listing: the pretty writer (also for JUnit, which has no listing of its
// own), the terse writer or the JSON writer; never coloured, padded or parallel.
std::unique_ptr<ReportWriter> make_list_writer(const RunOptions& options, ReportOutput output);

}  // namespace testrun

#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_settings.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/console_report.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// Whether the run's console report is in colour.
bool colour_wanted(const RunOptions& options);

// The writer of a run on `output`: the format's writer with the colour, padding and
// layout the run calls for, its long-running notice naming the time `settings` set.
std::unique_ptr<ReportWriter> make_writer_for_run(const RunOptions& options,
                                                  const std::vector<TestDescriptor>& registered,
                                                  std::size_t threads, ReportOutput output,
                                                  const RunSettings& settings = {});

// The writer of a listing: the pretty writer (also for JUnit, which has no listing of its
// own), the terse writer or the JSON writer; never coloured, padded or parallel.
std::unique_ptr<ReportWriter> make_list_writer(const RunOptions& options, ReportOutput output);

}  // namespace testrun

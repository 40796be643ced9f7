#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "runner/core/duration.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/console_report.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// One row per report format: everything the rest of the frame needs to know of it. A new
// format is a writer of its own and a row here (and its name on the command line).
struct ReportFormatRow {
  ReportFormat format;
  // Each result's event shows its output as it comes, not only a closing part: a copy of
  // the report kept elsewhere needs every reported output.
  bool events_show_output;
  // The writer of a run; only the console formats use the layout.
  std::unique_ptr<ReportWriter> (*make_run)(ReportOutput output, const ConsoleLayout& layout,
                                            const RunOptions& options);
  // The format a listing in this one is written in (a format with no listing of its own
  // lists as another does); never coloured, padded or parallel.
  ReportFormat lists_as;
};

const ReportFormatRow& report_format_row(ReportFormat format);

// Whether the run's console report is in colour.
bool colour_wanted(const RunOptions& options);

// The writer of a run on `output`: the format's writer with the colour, padding and
// layout the run calls for, its long-running notice naming `long_running_notice`.
std::unique_ptr<ReportWriter> make_writer_for_run(const RunOptions& options,
                                                  const std::vector<TestDescriptor>& registered,
                                                  std::size_t threads, ReportOutput output,
                                                  Duration long_running_notice);

// The writer of a listing in the options' format.
std::unique_ptr<ReportWriter> make_list_writer(const RunOptions& options, ReportOutput output);

// A report file's writer: the format's, with no console layout.
std::unique_ptr<ReportWriter> make_file_writer(ReportFormat format, ReportOutput output,
                                               const RunOptions& options);

}  // namespace testrun

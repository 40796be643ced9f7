/*
 * Turns a report format into the writer that produces it, by looking the format up in a constant
 * table whose rows each hold a factory function. The three make functions differ in what they hand
 * that factory: a run gets a layout worked out from the options, the registered tests and the
 * thread count, while listings and report files get a default one. Each moves the output into the
 * factory, so one ReportOutput serves one writer.
 */
#include "runner/reports/report_format_writers.hpp"

#include <algorithm>
#include <iterator>

#include "runner/reports/json_writer.hpp"
#include "runner/reports/junit_writer.hpp"
#include "runner/reports/pretty_writer.hpp"
#include "runner/reports/terse_writer.hpp"
#include "runner/terminal/stdout_terminal.hpp"

namespace testrun {
namespace {

// The first row doubles as the fallback for a format that matches no row, so it must stay first.
// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// the row.
constexpr ReportFormatRow FORMATS[] = {
    {ReportFormat::Pretty, false,
     [](ReportOutput output, const ConsoleLayout& layout,
        const RunOptions& options) -> std::unique_ptr<ReportWriter> {
       return std::make_unique<PrettyWriter>(std::move(output), layout, options.show_output,
                                             options.time_limits);
     },
     ReportFormat::Pretty},
    {ReportFormat::Terse, false,
     [](ReportOutput output, const ConsoleLayout& layout,
        const RunOptions& options) -> std::unique_ptr<ReportWriter> {
       return std::make_unique<TerseWriter>(std::move(output), layout, options.show_output);
     },
     ReportFormat::Terse},
    {ReportFormat::Json, true,
     [](ReportOutput output, const ConsoleLayout&,
        const RunOptions& options) -> std::unique_ptr<ReportWriter> {
       return std::make_unique<JsonWriter>(std::move(output), options.show_output,
                                           options.conventions == Conventions::Cpp);
     },
     ReportFormat::Json},
    {ReportFormat::Junit, true,
     [](ReportOutput output, const ConsoleLayout&,
        const RunOptions& options) -> std::unique_ptr<ReportWriter> {
       JunitDetail detail;
       detail.full = options.conventions == Conventions::Cpp;
       detail.suite_name = options.program;
       return std::make_unique<JunitWriter>(std::move(output), options.show_output,
                                            std::move(detail));
     },
     ReportFormat::Pretty},
};

// Only benchmarks count: names of 5 and 12 bytes among them give 12, and a list without benchmarks
// gives 0. The width is in bytes, not display columns.
std::size_t benchmark_name_width(const std::vector<TestDescriptor>& registered) {
  std::size_t width = 0;
  for (const TestDescriptor& test : registered) {
    if (test.is_benchmark())
      width = std::max(width, test.name.size());
  }
  return width;
}

}  // namespace

const ReportFormatRow& report_format_row(ReportFormat format) {
  const auto* row = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                 [&](const ReportFormatRow& r) { return r.format == format; });
  return row != std::end(FORMATS) ? *row : FORMATS[0];
}

bool colour_wanted(const RunOptions& options) {
  switch (options.color) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  // Reached for Auto: no_capture turns colour off even on a terminal, and standard output is then
  // not queried at all.
  return !options.no_capture && stdout_is_terminal();
}

std::unique_ptr<ReportWriter> make_writer_for_run(const RunOptions& options,
                                                  const std::vector<TestDescriptor>& registered,
                                                  std::size_t threads, ReportOutput output,
                                                  Duration long_running_notice) {
  const ConsoleLayout layout{.colour_on = colour_wanted(options),
                             .pad_width = benchmark_name_width(registered),
                             .parallel = threads > 1,
                             .long_running_notice = long_running_notice};
  return report_format_row(options.format).make_run(std::move(output), layout, options);
}

std::unique_ptr<ReportWriter> make_list_writer(const RunOptions& options, ReportOutput output) {
  // A listing reports no results, so no writer here shows any output.
  RunOptions listing = options;
  listing.show_output = false;
  // Of the factories in the table only the pretty one reads the limits. Clearing them on the copy
  // leaves the caller's options as they were.
  listing.time_limits.reset();
  // The inner lookup finds which format lists for the requested one, the outer one that format's
  // factory. Junit gives Pretty, so its listing comes from PrettyWriter, while Json gives itself.
  const ReportFormatRow& row = report_format_row(report_format_row(options.format).lists_as);
  return row.make_run(std::move(output), ConsoleLayout{}, listing);
}

std::unique_ptr<ReportWriter> make_file_writer(ReportFormat format, ReportOutput output,
                                               const RunOptions& options) {
  return report_format_row(format).make_run(std::move(output), ConsoleLayout{}, options);
}

}  // namespace testrun

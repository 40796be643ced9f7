/*
 * Maps the chosen report format to a concrete writer, once for runs and once for listings. A run's
 * writer gets a console layout worked out from the options, the registered tests and the thread
 * count, while a listing's gets the default layout. Both paths take the output by value and move
 * it into the one writer they build, which the caller then owns.
 */
#include "runner/entry/report_writer_factory.hpp"

#include <algorithm>

#include "runner/reports/json_writer.hpp"
#include "runner/reports/junit_writer.hpp"
#include "runner/reports/pretty_writer.hpp"
#include "runner/reports/terse_writer.hpp"
#include "runner/terminal/stdout_terminal.hpp"

namespace testrun {
namespace {

// Longest benchmark name in bytes, taken over the registered tests rather than the selected ones.
// Benchmarks `sort` and `parse_all` give 9; without benchmarks the width is 0.
std::size_t benchmark_name_width(const std::vector<TestDescriptor>& registered) {
  std::size_t width = 0;
  for (const TestDescriptor& test : registered) {
    if (test.is_benchmark())
      width = std::max(width, test.name.size());
  }
  return width;
}

// Only the console formats use `layout`.
std::unique_ptr<ReportWriter> make_run_writer(const RunOptions& options, ReportOutput output,
                                              ConsoleLayout layout) {
  switch (options.format) {
    case ReportFormat::Terse:
      return std::make_unique<TerseWriter>(std::move(output), layout, options.show_output);
    case ReportFormat::Json:
      return std::make_unique<JsonWriter>(std::move(output), options.show_output);
    case ReportFormat::Junit:
      return std::make_unique<JunitWriter>(std::move(output), options.show_output);
    // Leaves the switch for the pretty writer below, which also keeps a return on every path.
    case ReportFormat::Pretty:
      break;
  }
  return std::make_unique<PrettyWriter>(std::move(output), layout, options.show_output,
                                        options.time_limits);
}

}  // namespace

bool colour_wanted(const RunOptions& options) {
  switch (options.color) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  // Automatic colour needs both a terminal and captured output: with capture off, the answer is no
  // even on a terminal, and the terminal is not queried.
  return !options.no_capture && stdout_is_terminal();
}

std::unique_ptr<ReportWriter> make_writer_for_run(const RunOptions& options,
                                                  const std::vector<TestDescriptor>& registered,
                                                  std::size_t threads, ReportOutput output,
                                                  const RunSettings& settings) {
  // `parallel` follows the thread count allowed, not the number of tests: 1 gives false, 2 gives
  // true even for a single test.
  return make_run_writer(options, std::move(output),
                         {.colour_on = colour_wanted(options),
                          .pad_width = benchmark_name_width(registered),
                          .parallel = threads > 1,
                          .long_running_notice = settings.long_running_notice});
}

std::unique_ptr<ReportWriter> make_list_writer(const RunOptions& options, ReportOutput output) {
  // A listing reports no results, so no writer here shows any output.
  switch (options.format) {
    case ReportFormat::Terse:
      return std::make_unique<TerseWriter>(std::move(output), ConsoleLayout{}, false);
    case ReportFormat::Json:
      return std::make_unique<JsonWriter>(std::move(output), false);
    case ReportFormat::Pretty:
    case ReportFormat::Junit:
      break;
  }
  // Without time limits, as a listing times nothing.
  return std::make_unique<PrettyWriter>(std::move(output), ConsoleLayout{}, false, std::nullopt);
}

}  // namespace testrun

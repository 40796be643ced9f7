#include "runner/entry/report_writer_factory.hpp"

#include "runner/reports/json_writer.hpp"
#include "runner/reports/junit_writer.hpp"
#include "runner/reports/pretty_writer.hpp"
#include "runner/reports/terse_writer.hpp"

namespace testrun {

std::unique_ptr<ReportWriter> make_run_writer(const RunOptions& options, ReportOutput output,
                                              ConsoleLayout layout) {
  switch (options.format) {
    case ReportFormat::Terse:
      return std::make_unique<TerseWriter>(std::move(output), layout, options.show_output);
    case ReportFormat::Json:
      return std::make_unique<JsonWriter>(std::move(output), options.show_output);
    case ReportFormat::Junit:
      return std::make_unique<JunitWriter>(std::move(output), options.show_output);
    case ReportFormat::Pretty:
      break;
  }
  return std::make_unique<PrettyWriter>(std::move(output), layout, options.show_output,
                                        options.time_limits);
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
  return std::make_unique<PrettyWriter>(std::move(output), ConsoleLayout{}, false, std::nullopt);
}

}  // namespace testrun

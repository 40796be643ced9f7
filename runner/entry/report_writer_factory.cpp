#include "runner/entry/report_writer_factory.hpp"

#include "runner/reports/json_writer.hpp"
#include "runner/reports/junit_writer.hpp"
#include "runner/reports/pretty_writer.hpp"
#include "runner/reports/terse_writer.hpp"

namespace testrun {

std::unique_ptr<ReportWriter> make_run_writer(const RunOptions& options, ReportOutput output,
                                              bool colour_on, std::size_t pad_width,
                                              bool parallel) {
  switch (options.format) {
    case ReportFormat::Terse:
      return std::make_unique<TerseWriter>(std::move(output), colour_on, parallel, pad_width);
    case ReportFormat::Json:
      return std::make_unique<JsonWriter>(std::move(output));
    case ReportFormat::Junit:
      return std::make_unique<JunitWriter>(std::move(output));
    case ReportFormat::Pretty:
      break;
  }
  return std::make_unique<PrettyWriter>(std::move(output), colour_on, pad_width, parallel,
                                        options.time_limits);
}

}  // namespace testrun

namespace testrun {

std::unique_ptr<ReportWriter> make_list_writer(const RunOptions& options, ReportOutput output) {
  switch (options.format) {
    case ReportFormat::Terse:
      return std::make_unique<TerseWriter>(std::move(output), false, false, 0);
    case ReportFormat::Json:
      return std::make_unique<JsonWriter>(std::move(output));
    case ReportFormat::Pretty:
    case ReportFormat::Junit:
      break;
  }
  return std::make_unique<PrettyWriter>(std::move(output), false, 0, false, std::nullopt);
}

}  // namespace testrun

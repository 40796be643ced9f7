#include "runner/reports/report_output.hpp"

#include <unistd.h>

#include "runner/terminal/stdout_terminal.hpp"

namespace testrun {

ReportOutput ReportOutput::for_stdout() {
  if (auto terminal = open_stdout_terminal())
    return ReportOutput(std::move(terminal));
  return ReportOutput(std::make_unique<FdSink>(STDOUT_FILENO));
}

ReportOutput ReportOutput::for_stdout(std::unique_ptr<ByteSink> stdout_sink) {
  if (auto terminal = open_stdout_terminal(stdout_sink))
    return ReportOutput(std::move(terminal));
  return ReportOutput(std::move(stdout_sink));
}

}  // namespace testrun

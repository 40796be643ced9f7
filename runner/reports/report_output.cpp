/*
 * Picks the destination for standard output: a colour terminal if one opens, else a plain sink, so
 * exactly one of the two pointers is set.
 */
#include "runner/reports/report_output.hpp"

#include <unistd.h>

#include "runner/terminal/stdout_terminal.hpp"

namespace testrun {

ReportOutput ReportOutput::for_stdout() {
  if (auto terminal = open_stdout_terminal())
    return ReportOutput(std::move(terminal));
  return plain_stdout();
}

ReportOutput ReportOutput::plain_stdout() {
  return ReportOutput(std::make_unique<FdSink>(STDOUT_FILENO));
}

}  // namespace testrun

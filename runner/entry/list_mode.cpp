// The entry of list mode: the writer and the log file around list_selected.
#include <optional>

#include "runner/entry/report_writer_factory.hpp"
#include "runner/execution/list_tests.hpp"

namespace testrun {

void list_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered) {
  std::unique_ptr<ReportWriter> writer = make_list_writer(options, ReportOutput::for_stdout());
  std::optional<LogFile> log;
  if (options.log_path)
    log = LogFile::open(*options.log_path);
  list_selected(*writer, log ? &*log : nullptr, options, registered);
}

}  // namespace testrun

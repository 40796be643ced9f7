#include "runner/execution/abort.hpp"

#include "runner/core/exit_status.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/execution/unowned_failures.hpp"

namespace testrun {

std::string site_text(std::string_view file, std::size_t line, std::size_t column) {
  std::string out(file);
  out += ':';
  out += std::to_string(line);
  out += ':';
  out += std::to_string(column);
  return out;
}

std::string SourceSite::text() const {
  return site_text(file, line, column);
}

SourceSite SourceSite::here(std::source_location where) {
  return {where.file_name(), where.line(), where.column()};
}

void abort_test(std::string_view message, SourceSite site) {
  detail::abort_test_owned(std::string(message), site);
}

void detail::abort_test_owned(std::string message, SourceSite site) {
  // Into no test's output, which nobody would read: standard error, and the run fails.
  if (on_unowned_thread()) {
    report_unowned_failure("panicked", message, site.text());
    end_unowned_thread();
  }
  report_abort(message, site.text());
  if (is_runner_thread() && !current_identity().in_test_body) {
    end_process(RUN_FAILED_EXIT_STATUS);
  }
  throw TestAbort(AbortPayload{std::move(message), "text"});
}

}  // namespace testrun

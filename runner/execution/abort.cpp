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
  // A helper thread whose test has ended would write into an output nobody reads: the
  // abort goes to standard error instead, and the run fails for it. An abort on any other
  // thread keeps its ways, which callers of their own may rely on (they catch TestAbort).
  if (current_identity().life != nullptr && on_unowned_thread()) {
    report_unowned_failure("panicked", message, site.text());
    throw TestAbort(AbortPayload{std::move(message), "text"});  // the helper's start catches it
  }
  report_abort(message, site.text());
  if (is_runner_thread() && !current_identity().in_test_body) {
    end_process(RUN_FAILED_EXIT_STATUS);
  }
  throw TestAbort(AbortPayload{std::move(message), "text"});
}

}  // namespace testrun

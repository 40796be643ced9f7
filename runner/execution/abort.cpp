#include "runner/execution/abort.hpp"

#include <atomic>
#include <cstdio>
#include <thread>

#include "runner/core/exit_status.hpp"
#include "runner/core/thread_id.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/report_abort.hpp"

namespace testrun {
namespace {
// The runner's thread is the process's first thread unless marked otherwise.
std::atomic<long> g_runner_tid{0};
thread_local bool t_running_test = false;
}  // namespace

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

RunningTestScope::RunningTestScope() : previous_(t_running_test) {
  t_running_test = true;
}

RunningTestScope::~RunningTestScope() {
  t_running_test = previous_;
}

void mark_runner_thread() {
  g_runner_tid.store(current_thread_id());
}

bool is_runner_thread() {
  const long marked = g_runner_tid.load();
  return marked != 0 ? marked == current_thread_id() : is_first_thread();
}

void abort_test(std::string_view message, SourceSite site) {
  detail::abort_test_owned(std::string(message), site);
}

void detail::abort_test_owned(std::string message, SourceSite site) {
  report_abort(message, site.text());
  if (is_runner_thread() && !t_running_test) {
    end_process(RUN_FAILED_EXIT_STATUS);
  }
  throw TestAbort(AbortPayload{std::move(message), "text"});
}

}  // namespace testrun

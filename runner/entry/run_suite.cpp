#include "runner/entry/run_suite.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "runner/core/console_write.hpp"
#include "runner/core/io_error.hpp"
#include "runner/entry/run_selected_tests.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/capture_hooks.hpp"
#include "runner/execution/capture_streams.hpp"
#include "runner/execution/list_tests.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stack_size.hpp"
#include "runner/options/parse_run_options.hpp"
#include "runner/options/thread_count.hpp"

namespace testrun {
namespace {

// Ends the process without waiting for abandoned workers; buffered output goes first.
[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

[[noreturn]] void fail_with_io_error(const IoError& error) {
  write_fd_all(STDERR_FILENO,
               std::string("error: io error when listing tests: ") + error.what() + "\n");
  end_process(RUN_FAILED_EXIT_STATUS);
}

// Process-wide settings applied once, before any worker exists: tests change the
// environment while they run.
void prepare_process() {
  (void)process_settings();
  mark_runner_thread();
  // A closed standard output must surface as a write error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  (void)backtrace_style();
  apply_default_stack_size();
  install_stack_overflow_handler();
}

}  // namespace

void end_with_setting_error(const SettingError& error) {
  abort_test(error.message, SourceSite::here(error.site));
}

int run_suite(int argc, char** argv, const std::vector<TestDescriptor>& registered,
              const RunSettings& settings) {
  prepare_process();
  static StackOverflowGuard runner_guard;
  const std::vector<std::string> args(argv, argv + argc);

  RunOptionsOutcome parsed;
  try {
    parsed = parse_run_options(args, process_settings());
  } catch (const IoError& error) {
    fail_with_io_error(error);  // the help could not be written
  }
  switch (parsed.kind) {
    case RunOptionsOutcome::Kind::HelpShown:
      return 0;
    case RunOptionsOutcome::Kind::Rejected:
      write_fd_all(STDERR_FILENO, "error: " + parsed.message + "\n");
      end_process(RUN_FAILED_EXIT_STATUS);
    case RunOptionsOutcome::Kind::MalformedSetting:
      end_with_setting_error(*parsed.setting_error);
    case RunOptionsOutcome::Kind::Run:
      break;
  }
  const RunOptions& options = parsed.options;

  if (options.list) {
    try {
      list_tests(options, registered);
    } catch (const IoError& error) {
      fail_with_io_error(error);
    }
    return 0;
  }

  // Only a run reads the thread count, so a listing ignores a malformed one.
  const auto threads = effective_thread_count(options, process_settings());
  if (!threads)
    end_with_setting_error(threads.error());

  // Test output is dispatched unbuffered either way, so that without capture it
  // interleaves with the report as it happens.
  install_stream_dispatch();
  if (!options.no_capture)
    install_capture_hooks();
  bool passed = false;
  try {
    passed = run_selected_tests(options, registered, threads.value(), settings);
  } catch (const IoError& error) {
    fail_with_io_error(error);
  }
  if (!options.no_capture)
    remove_capture_hooks();
  if (!passed)
    end_process(RUN_FAILED_EXIT_STATUS);
  std::fflush(nullptr);
  return 0;
}

}  // namespace testrun

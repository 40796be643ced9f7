#include "runner/entry/run_suite.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/console_write.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/core/warnings_file.hpp"
#include "runner/entry/run_selected_tests.hpp"
#include "runner/entry/standard_streams.hpp"
#include "runner/entry/tracer_attached.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/capture_hooks.hpp"
#include "runner/execution/capture_streams.hpp"
#include "runner/execution/crash_namer.hpp"
#include "runner/execution/crash_note.hpp"
#include "runner/execution/death_signals.hpp"
#include "runner/execution/empty_selection.hpp"
#include "runner/execution/list_tests.hpp"
#include "runner/execution/premature_exit_file.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/execution/shard_status_file.hpp"
#include "runner/execution/shuffle_seed.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stack_size.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/execution/unowned_failures.hpp"
#include "runner/options/parse_run_options.hpp"
#include "runner/options/run_settings_resolution.hpp"
#include "runner/reports/report_format_writers.hpp"
#include "runner/reports/report_path.hpp"
#include "runner/reports/report_path_lock.hpp"
#include "runner/reports/shared_report_file.hpp"
#include "runner/supervision/started_test_process.hpp"
#include "runner/supervision/supervisor.hpp"

namespace testrun {
namespace {

// The whole of list mode: the list writer for the format on standard output, the log file
// when one is asked for, then the listing. Throws IoError on the first I/O failure; lines
// already written stay written.
void list_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered) {
  std::unique_ptr<ReportWriter> writer = make_list_writer(options, ReportOutput::for_stdout());
  std::optional<LogFile> log;
  if (options.log_path)
    log = LogFile::open(*options.log_path);
  list_selected(*writer, log ? &*log : nullptr, options, registered);
}

// The supervision link of a supervised run's test process, told why the run ends when it
// ends on an error of its own.
SupervisionLink* g_link = nullptr;

[[noreturn]] void fail_with_io_error(const IoError& error) {
  const std::string reason = report_error_text(error);
  if (g_link != nullptr)
    g_link->ending_reason(reason);
  write_fd_all(STDERR_FILENO, "error: " + reason + "\n");
  end_process(RUN_FAILED_EXIT_STATUS);
}

// Two of the run's own files on one path would have one report replace the other (and
// the second hold on it would blame another run): refused before any test, naming both.
void refuse_shared_files(const RunOptions& options) {
  std::vector<ReportFileUse> uses;
  const auto add = [&](std::string_view setting, const std::optional<std::string>& path) {
    if (path)
      uses.push_back({setting, *path, report_file_identity(*path)});
  };
  add(JUNIT_FILE_SETTING, options.junit_file);
  add(JSON_FILE_SETTING, options.json_file);
  add("--logfile", options.log_path);
  if (const auto shared = first_shared_file(uses))
    throw IoError(shared_file_message(uses[shared->first], uses[shared->second]));
}

// Process-wide settings applied once, before any worker exists: tests change the
// environment while they run.
void prepare_process() {
  prepare_standard_streams();
  (void)process_settings();
  mark_runner_thread();
  (void)backtrace_style();
  apply_default_stack_size();
  install_stack_overflow_handler();
  install_death_signal_notes();
}

// `--list | head` is how a C++ team looks at a listing: a reader that has seen enough is
// no failure by their conventions.
bool reader_saw_enough(const RunOptions& options, const IoError& error) {
  return options.conventions == Conventions::Cpp && error.os_error() == EPIPE;
}

// Ends the process before any test when the selection cannot run: name filters that
// select nothing (the C++ conventions), more runs than a plan may hold.
void refuse_selection(const RunOptions& options, const std::vector<TestDescriptor>& registered) {
  for (const auto& refusal :
       {empty_selection_error(options, registered), too_many_runs(options, registered)}) {
    if (refusal) {
      write_fd_all(STDERR_FILENO, "error: " + *refusal + "\n");
      end_process(RUN_FAILED_EXIT_STATUS);
    }
  }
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
    parsed = parse_run_options(args, process_settings(), settings.conventions);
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
  if (const auto error = touch_shard_status_file(process_settings()))
    end_with_setting_error(*error);

  if (parsed.options.list) {
    try {
      list_tests(parsed.options, registered);
    } catch (const IoError& error) {
      if (!reader_saw_enough(parsed.options, error))
        fail_with_io_error(error);
    }
    return 0;
  }

  // Only a run reads the thread count and the supervision settings, so a listing ignores
  // malformed ones. What the suite itself asked for joins them here, once.
  RunOptions run_options = parsed.options;
  run_options.reuse_threads = settings.reuse_threads;
  run_options.long_running_notice = settings.long_running_notice;
  auto resolved = resolve_run_settings(std::move(run_options), process_settings());
  if (!resolved)
    end_with_setting_error(resolved.error());
  RunOptions& options = resolved.value();
  refuse_selection(options, registered);

  // Opened before the split, so that a path that cannot be written ends the run before
  // any test does. In a supervised run the supervisor writes them: they are completed
  // whatever the test process does.
  // A test process started as a program of its own (Windows) finds them taken by its
  // supervisor.
  const bool test_process = started_as_test_process();
  std::unique_ptr<ReportFiles> files;
  // Held to the end of the run, by both processes of a supervised one.
  ReportPathLock log_lock;
  try {
    refuse_shared_files(options);
    if (!test_process) {
      files = ReportFiles::open(options);
      if (options.log_path)
        log_lock = ReportPathLock::for_file(*options.log_path);
    }
  } catch (const IoError& error) {
    fail_with_io_error(error);
  }

  // From before the first test until the report is finished, so that a test launcher
  // takes a run that ended early for failed, whatever its status.
  if (!test_process) {
    if (const auto error = create_premature_exit_file(options.premature_exit_file))
      end_with_setting_error(*error);
  }

  // From here on the run may take the process down in any way a test can; a supervising
  // process, split off before any thread exists, completes the report if it does. A run
  // that selects nothing calls no test's code: there is nothing to guard, and the split
  // would be most of what such a run costs.
  // The order and numbering of the tests are fixed once, before the split, and both
  // processes go by them.
  const RunPlan plan = plan_run(options, registered, shuffle_seed_for_run(options));
  SupervisedStart start;
  const bool tests_run = plan.runs > 0;
  // Under a debugger the tests run in this process, so that breakpoints in them are hit,
  // and reused workers name their threads for it at every test.
  options.traced = tests_run && (options.supervised || options.reuse_threads) && tracer_attached();
  if (options.supervised && tests_run && !options.traced) {
    start = start_supervised_run(options, registered, plan, files);
    g_link = start.link;
  }
  SupervisionLink* link = start.link;
  // The run goes on in this one process: nothing guards the report from a test that
  // ends the process, which is said once rather than left for the user to find out.
  if (start.refused != 0) {
    const std::string warning = "warning: the system refused the split into a supervised run (" +
                                std::string(std::strerror(start.refused)) +
                                "); the tests run unsupervised";
    write_fd_all(STDERR_FILENO, warning + "\n");
    copy_warning(options.warnings_file, warning);
  }
  // Without a supervisor to name a crash's frames, a thread of this process does; a death
  // check's child writes no note.
  if (process_settings().dies_statement) {
    keep_crash_notes_off_standard_error();
  } else if (link == nullptr && tests_run && backtrace_style() != BacktraceStyle::Off) {
    start_crash_namer();
  }
  // Only the supervisor can kill a test that runs too long: a limit nobody enforces is
  // said once rather than ignored in silence.
  if (link == nullptr && tests_run && options.kill_after) {
    const std::string warning = "warning: `" + std::string(KILL_AFTER_SETTING) +
                                "` needs a supervised run; no test will be killed";
    write_fd_all(STDERR_FILENO, warning + "\n");
    copy_warning(options.warnings_file, warning);
  }

  // Test output is dispatched unbuffered either way, so that without capture it
  // interleaves with the report as it happens.
  install_stream_dispatch();
  if (!options.no_capture)
    install_capture_hooks();
  install_exit_guard();
  set_run_in_progress(true);
  bool passed = false;
  try {
    passed = run_selected_tests(options, registered, link != nullptr ? start.plan : plan, link,
                                std::move(files), start.continuation);
  } catch (const IoError& error) {
    fail_with_io_error(error);
  }
  set_run_in_progress(false);
  if (!options.no_capture)
    remove_capture_hooks();
  // The report is finished. In a supervised run the supervisor, which ends the run,
  // decides.
  if (link == nullptr)
    remove_premature_exit_file(options.premature_exit_file);
  // A failure on a thread no test owned after the report was written still fails the
  // run: its message stands on standard error.
  if (!passed || unowned_failure_count() != 0)
    end_process(RUN_FAILED_EXIT_STATUS);
  std::fflush(nullptr);
  return 0;
}

}  // namespace testrun

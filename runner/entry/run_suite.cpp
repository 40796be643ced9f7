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

// The command line and the settings read as options; a refused or malformed one ends the
// process here. Help, once shown, is the outcome.
RunOptionsOutcome parsed_command_line(int argc, char** argv, const RunSettings& settings) {
  const std::vector<std::string> args(argv, argv + argc);
  RunOptionsOutcome parsed;
  try {
    parsed = parse_run_options(args, process_settings(), settings.conventions);
  } catch (const IoError& error) {
    fail_with_io_error(error);  // the help could not be written
  }
  switch (parsed.kind) {
    case RunOptionsOutcome::Kind::Rejected:
      write_fd_all(STDERR_FILENO, "error: " + parsed.message + "\n");
      end_process(RUN_FAILED_EXIT_STATUS);
    case RunOptionsOutcome::Kind::MalformedSetting:
      end_with_setting_error(*parsed.setting_error);
    case RunOptionsOutcome::Kind::HelpShown:
    case RunOptionsOutcome::Kind::Run:
      break;
  }
  return parsed;
}

void list_mode(const RunOptions& options, const std::vector<TestDescriptor>& registered) {
  try {
    list_tests(options, registered);
  } catch (const IoError& error) {
    if (!reader_saw_enough(options, error))
      fail_with_io_error(error);
  }
}

// Only a run reads the thread count and the supervision settings, so a listing ignores
// malformed ones. What the suite itself asked for joins them here, once.
RunOptions options_for_run(RunOptions options, const RunSettings& settings) {
  options.reuse_threads = settings.reuse_threads;
  options.long_running_notice = settings.long_running_notice;
  auto resolved = resolve_run_settings(std::move(options), process_settings());
  if (!resolved)
    end_with_setting_error(resolved.error());
  return std::move(resolved).value();
}

// The report files and the hold on the log file, held to the end of the run by both
// processes of a supervised one.
struct RunFiles {
  std::unique_ptr<ReportFiles> reports;
  ReportPathLock log_lock;
};

// Opened before the split, so that a path that cannot be written ends the run before any
// test does. In a supervised run the supervisor writes them: they are completed whatever
// the test process does. A test process started as a program of its own (Windows) finds
// them taken by its supervisor. From before the first test until the report is finished,
// the premature exit file has a test launcher take a run that ended early for failed,
// whatever its status.
RunFiles open_run_files(const RunOptions& options) {
  const bool test_process = started_as_test_process();
  RunFiles files;
  try {
    refuse_shared_files(options);
    if (!test_process) {
      files.reports = ReportFiles::open(options);
      if (options.log_path)
        files.log_lock = ReportPathLock::for_file(*options.log_path);
    }
  } catch (const IoError& error) {
    fail_with_io_error(error);
  }
  if (!test_process) {
    if (const auto error = create_premature_exit_file(options.premature_exit_file))
      end_with_setting_error(*error);
  }
  return files;
}

void warn(const RunOptions& options, const std::string& warning) {
  write_fd_all(STDERR_FILENO, warning + "\n");
  copy_warning(options.warnings_file, warning);
}

// From here on the run may take the process down in any way a test can; a supervising
// process, split off before any thread exists, completes the report if it does. A run
// that selects nothing calls no test's code: there is nothing to guard, and the split
// would be most of what such a run costs. Under a debugger the tests run in this process,
// so that breakpoints in them are hit, and reused workers name their threads for it at
// every test.
SupervisedStart split_for_supervision(RunOptions& options,
                                      const std::vector<TestDescriptor>& registered,
                                      const RunPlan& plan, std::unique_ptr<ReportFiles>& files) {
  SupervisedStart start;
  const bool tests_run = plan.runs > 0;
  options.traced = tests_run && (options.supervised || options.reuse_threads) && tracer_attached();
  if (options.supervised && tests_run && !options.traced) {
    start = start_supervised_run(options, registered, plan, files);
    g_link = start.link;
  }
  // The run goes on in this one process: nothing guards the report from a test that
  // ends the process, which is said once rather than left for the user to find out.
  if (start.refused != 0) {
    warn(options, "warning: the system refused the split into a supervised run (" +
                      std::string(std::strerror(start.refused)) + "); the tests run unsupervised");
  }
  return start;
}

// What this process does for a run nobody supervises.
void watch_unsupervised(const RunOptions& options, bool supervised, bool tests_run) {
  // Without a supervisor to name a crash's frames, a thread of this process does; a death
  // check's child writes no note.
  if (process_settings().dies_statement) {
    keep_crash_notes_off_standard_error();
  } else if (!supervised && tests_run && backtrace_style() != BacktraceStyle::Off) {
    start_crash_namer();
  }
  // Only the supervisor can kill a test that runs too long: a limit nobody enforces is
  // said once rather than ignored in silence.
  if (!supervised && tests_run && options.kill_after) {
    warn(options, "warning: `" + std::string(KILL_AFTER_SETTING) +
                      "` needs a supervised run; no test will be killed");
  }
}

// Runs the tests with their output dispatched and captured; whether they all passed.
bool run_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered,
               const RunPlan& plan, const SupervisedStart& start,
               std::unique_ptr<ReportFiles> files) {
  // Test output is dispatched unbuffered either way, so that without capture it
  // interleaves with the report as it happens.
  install_stream_dispatch();
  if (!options.no_capture)
    install_capture_hooks();
  install_exit_guard();
  set_run_in_progress(true);
  bool passed = false;
  try {
    passed = run_selected_tests(options, registered, start.link != nullptr ? start.plan : plan,
                                start.link, std::move(files), start.continuation);
  } catch (const IoError& error) {
    fail_with_io_error(error);
  }
  set_run_in_progress(false);
  if (!options.no_capture)
    remove_capture_hooks();
  return passed;
}

// The report is finished. In a supervised run the supervisor, which ends the run, decides.
// A failure on a thread no test owned after the report was written still fails the run:
// its message stands on standard error.
int finish_run(const RunOptions& options, bool supervised, bool passed) {
  if (!supervised)
    remove_premature_exit_file(options.premature_exit_file);
  if (!passed || unowned_failure_count() != 0)
    end_process(RUN_FAILED_EXIT_STATUS);
  std::fflush(nullptr);
  return 0;
}

}  // namespace

void end_with_setting_error(const SettingError& error) {
  abort_test(error.message, SourceSite::here(error.site));
}

int run_suite(int argc, char** argv, const std::vector<TestDescriptor>& registered,
              const RunSettings& settings) {
  prepare_process();
  static StackOverflowGuard runner_guard;
  const RunOptionsOutcome parsed = parsed_command_line(argc, argv, settings);
  if (parsed.kind == RunOptionsOutcome::Kind::HelpShown)
    return 0;
  if (const auto error = touch_shard_status_file(process_settings()))
    end_with_setting_error(*error);
  if (parsed.options.list) {
    list_mode(parsed.options, registered);
    return 0;
  }
  RunOptions options = options_for_run(parsed.options, settings);
  refuse_selection(options, registered);
  RunFiles files = open_run_files(options);
  // The order and numbering of the tests are fixed once, before the split, and both
  // processes go by them.
  const RunPlan plan = plan_run(options, registered, shuffle_seed_for_run(options));
  const SupervisedStart start = split_for_supervision(options, registered, plan, files.reports);
  const bool supervised = start.link != nullptr;
  watch_unsupervised(options, supervised, plan.runs > 0);
  const bool passed = run_tests(options, registered, plan, start, std::move(files.reports));
  return finish_run(options, supervised, passed);
}

}  // namespace testrun

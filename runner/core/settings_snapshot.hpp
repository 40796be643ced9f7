#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "runner/core/environment.hpp"

namespace testrun {

// The environment settings the runner reads.

// Any value (even empty or "0") lets -Z be given.
inline constexpr std::string_view EXPERIMENTAL_SETTING = "TESTRUN_EXPERIMENTAL";
// Any value other than "0" turns output capture off.
inline constexpr std::string_view NOCAPTURE_SETTING = "TESTRUN_NOCAPTURE";
// Any value other than "0" shuffles the tests (experimental options only).
inline constexpr std::string_view SHUFFLE_SETTING = "TESTRUN_SHUFFLE";
// A decimal seed for the shuffled order (experimental options only).
inline constexpr std::string_view SHUFFLE_SEED_SETTING = "TESTRUN_SHUFFLE_SEED";
// A positive number of worker threads, used when --test-threads is not given.
inline constexpr std::string_view THREADS_SETTING = "TESTRUN_THREADS";
// "WARN_MS,CRITICAL_MS" time thresholds per test kind, read with --report-time or
// --ensure-time.
inline constexpr std::string_view TIME_UNIT_SETTING = "TESTRUN_TIME_UNIT";
inline constexpr std::string_view TIME_INTEGRATION_SETTING = "TESTRUN_TIME_INTEGRATION";
inline constexpr std::string_view TIME_DOC_SETTING = "TESTRUN_TIME_DOC";
// The worker stack size in bytes.
inline constexpr std::string_view MIN_STACK_SETTING = "TESTRUN_MIN_STACK";
// Whether abort messages carry a backtrace: "0" none, "full" every frame, else short.
inline constexpr std::string_view BACKTRACE_SETTING = "TESTRUN_BACKTRACE";
// Sharding: the number of shards and this process's shard (0-based). The runner's own
// pair wins over the generic pair that test launchers set.
inline constexpr std::string_view TOTAL_SHARDS_SETTING = "TESTRUN_TOTAL_SHARDS";
inline constexpr std::string_view SHARD_INDEX_SETTING = "TESTRUN_SHARD_INDEX";
inline constexpr std::string_view GENERIC_TOTAL_SHARDS_SETTING = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view GENERIC_SHARD_INDEX_SETTING = "TEST_SHARD_INDEX";
// A file the runner touches to tell a test launcher that it understands sharding.
inline constexpr std::string_view SHARD_STATUS_FILE_SETTING = "TEST_SHARD_STATUS_FILE";
// Any non-empty value turns automatic colour off.
inline constexpr std::string_view NO_COLOR_SETTING = "NO_COLOR";
// Paths of report files written beside the console report: the JUnit document and the
// JSON event stream. Empty means none.
inline constexpr std::string_view JUNIT_FILE_SETTING = "TESTRUN_JUNIT_FILE";
inline constexpr std::string_view JSON_FILE_SETTING = "TESTRUN_JSON_FILE";
// Whole seconds after which a still-running test has its test process killed.
inline constexpr std::string_view KILL_AFTER_SETTING = "TESTRUN_KILL_AFTER";
// How many fresh test processes a supervised run may start after deaths; 0: none.
inline constexpr std::string_view MAX_RESTARTS_SETTING = "TESTRUN_MAX_RESTARTS";
// Any value other than "0" runs the tests without a supervising process.
inline constexpr std::string_view NO_SUPERVISION_SETTING = "TESTRUN_NO_SUPERVISION";
// Any value other than "0" lets name filters that select no test pass the run (the C++
// conventions fail it otherwise).
inline constexpr std::string_view ALLOW_EMPTY_SETTING = "TESTRUN_ALLOW_EMPTY";
// Any value other than "0" lets each worker thread run one test after another; "0" gives
// the C++ conventions' suites a fresh thread per test back.
inline constexpr std::string_view REUSE_THREADS_SETTING = "TESTRUN_REUSE_THREADS";
// A value other than "0" or empty makes a failing check raise a debugger trap where it
// stands.
inline constexpr std::string_view BREAK_ON_FAILURE_SETTING = "TESTRUN_BREAK_ON_FAILURE";
// What a test launcher of the common test protocol hands a test: a file for the JUnit
// document, the name filter it was asked for, a file that stands while the run has not
// finished its report, the folder for temporary files (before TMPDIR), a folder for
// outputs kept beside the results, a file for the frame's warnings, and the seconds after
// which the launcher kills the run.
inline constexpr std::string_view XML_OUTPUT_FILE_SETTING = "XML_OUTPUT_FILE";
inline constexpr std::string_view TEST_ONLY_SETTING = "TESTBRIDGE_TEST_ONLY";
inline constexpr std::string_view PREMATURE_EXIT_FILE_SETTING = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view TEST_TMPDIR_SETTING = "TEST_TMPDIR";
inline constexpr std::string_view UNDECLARED_OUTPUTS_SETTING = "TEST_UNDECLARED_OUTPUTS_DIR";
inline constexpr std::string_view WARNINGS_FILE_SETTING = "TEST_WARNINGS_OUTPUT_FILE";
inline constexpr std::string_view TEST_TIMEOUT_SETTING = "TEST_TIMEOUT";
// The name of the JSON event stream in the outputs folder.
inline constexpr std::string_view UNDECLARED_EVENTS_FILE = "testrun_events.json";
// Where temporary files go when TEST_TMPDIR is not set.
inline constexpr std::string_view TMPDIR_SETTING = "TMPDIR";
// Set by the frame for the child process of a CHECK_DIES: "ORDINAL:NOTES:STDERR", the
// statement of the one test run that the child executes (counted from 1 in the order the
// test reaches them), the descriptor of the pipe it tells the parent how far it got, and
// that of the pipe the statement's standard error goes to.
inline constexpr std::string_view DIES_STATEMENT_SETTING = "TESTRUN_DIES_STATEMENT";

// The raw value of every setting the runner reads, taken once. A setting that is absent
// or not valid UTF-8 is absent here, but for the paths (report files, the launcher's files
// and folders), which are kept as they are; what a value means is up to its reader.
struct SettingsSnapshot {
  std::optional<std::string> experimental;
  std::optional<std::string> nocapture;
  std::optional<std::string> shuffle;
  std::optional<std::string> shuffle_seed;
  std::optional<std::string> threads;
  std::optional<std::string> time_unit;
  std::optional<std::string> time_integration;
  std::optional<std::string> time_doc;
  std::optional<std::string> min_stack;
  std::optional<std::string> backtrace;
  std::optional<std::string> total_shards;
  std::optional<std::string> shard_index;
  std::optional<std::string> generic_total_shards;
  std::optional<std::string> generic_shard_index;
  std::optional<std::string> shard_status_file;
  std::optional<std::string> no_color;
  std::optional<std::string> kill_after;
  std::optional<std::string> no_supervision;
  std::optional<std::string> max_restarts;
  std::optional<std::string> reuse_threads;
  std::optional<std::string> allow_empty;
  std::optional<std::string> break_on_failure;
  std::optional<std::string> dies_statement;
  std::optional<std::string> junit_file;
  std::optional<std::string> json_file;
  std::optional<std::string> xml_output_file;
  std::optional<std::string> test_only;
  std::optional<std::string> premature_exit_file;
  std::optional<std::string> test_tmpdir;
  std::optional<std::string> tmpdir;
  std::optional<std::string> undeclared_outputs;
  std::optional<std::string> warnings_file;
  std::optional<std::string> test_timeout;
  // Where the description of the terminal on standard output is found.
  std::optional<std::string> term;
  std::optional<std::string> terminfo;
  std::optional<std::string> terminfo_dirs;
  std::optional<std::string> home;
  std::optional<std::string> msyscon;

  static SettingsSnapshot read(const Environment& environment);
};

// The snapshot of the process environment, taken on the first call. The runner entry
// calls it before anything else, so before any worker exists: tests change the
// environment while they run.
const SettingsSnapshot& process_settings();

// A setting whose value the runner cannot use. `site` is where that was found, which the
// runner reports as the place of its abort.
struct SettingError {
  explicit SettingError(std::string text,
                        std::source_location where = std::source_location::current())
      : message(std::move(text)), site(where) {}

  std::string message;
  std::source_location site;
};

}  // namespace testrun

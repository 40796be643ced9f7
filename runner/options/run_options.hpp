#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/conventions.hpp"
#include "runner/core/time_limits.hpp"
#include "runner/options/report_format_names.hpp"
#include "runner/options/test_shard.hpp"

namespace testrun {

enum class ColorMode { Auto, Always, Never };

// The most rounds --repeat takes.
inline constexpr std::size_t MOST_REPEAT_ROUNDS = 100000;
enum class IgnoredMode { Normal, Include, Only };

// Every run setting, resolved once from the command line and the environment.
struct RunOptions {
  // Which conventions the run follows (what the suite asked for in RunSettings).
  Conventions conventions = Conventions::Frame;
  // The executable's name without its folder, which the fuller JUnit document names its
  // suite after.
  std::string program;
  bool list = false;
  std::vector<std::string> filters;
  bool filter_exact = false;
  std::vector<std::string> skip_filters;
  IgnoredMode ignored_mode = IgnoredMode::Normal;
  bool exclude_expected_failures = false;
  bool run_tests = true;
  bool run_benchmarks = false;
  bool fail_fast = false;
  bool no_capture = false;
  bool show_output = false;
  ColorMode color = ColorMode::Auto;
  ReportFormat format = ReportFormat::Pretty;
  std::optional<std::string> log_path;
  // Report files written beside the console report, whatever its format.
  std::optional<std::string> junit_file;
  std::optional<std::string> json_file;
  // The JUnit file a test launcher asked for (XML_OUTPUT_FILE), when it is not the
  // JUnit report file already.
  std::optional<std::string> launcher_junit_file;
  // The name filter a test launcher passed on (TESTBRIDGE_TEST_ONLY): a test must pass it
  // besides the command line's filters.
  std::optional<std::string> launcher_filter;
  // Where the frame's own warnings are copied (TEST_WARNINGS_OUTPUT_FILE).
  std::optional<std::string> warnings_file;
  std::optional<std::size_t> test_threads;
  // How many times the selection runs (--repeat); each run of a test has a run index of its
  // own.
  std::size_t repeat = 1;
  // Whether filters that select no test may pass the run (TESTRUN_ALLOW_EMPTY) where the
  // C++ conventions fail it.
  bool allow_empty_selection = false;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<TimeLimitSettings> time_limits;
  std::optional<TestShard> shard;

  // Resolved only for a run (resolve_run_settings), which a listing never reads:
  // how many tests run at once,
  std::size_t threads = 1;
  // whether each worker thread runs one test after another instead of a fresh thread per
  // test (the reports are the same),
  bool reuse_threads = false;
  // whether a debugger watched the process when its tests were planned (set by the entry),
  bool traced = false;
  // when a still-running test gets its long-running notice, the time the notice names,
  std::chrono::nanoseconds long_running_notice = std::chrono::seconds(LONG_RUNNING_NOTICE_SECONDS);
  // whether the tests run in a test process watched by a supervising one, and after how
  // long one test gets that process killed (none: no limit).
  bool supervised = true;
  std::optional<std::chrono::seconds> kill_after;
  // how many fresh test processes a supervised run may start after deaths (0: none).
  std::size_t max_restarts = 0;
  // when a supervised run without a kill limit stops its test process, a little before a
  // test launcher's TEST_TIMEOUT ends the whole run, and that timeout;
  std::optional<std::chrono::steady_clock::time_point> stop_at;
  std::chrono::seconds launcher_timeout{0};
  // the file that stands while the run has not finished its report
  // (TEST_PREMATURE_EXIT_FILE), as an absolute path.
  std::optional<std::string> premature_exit_file;
};

}  // namespace testrun

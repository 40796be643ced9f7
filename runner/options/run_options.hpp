#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/time_limits.hpp"
#include "runner/options/test_shard.hpp"

namespace testrun {

enum class ColorMode { Auto, Always, Never };
enum class ReportFormat { Pretty, Terse, Json, Junit };
enum class IgnoredMode { Normal, Include, Only };

// Every run setting, resolved once from the command line and the environment.
struct RunOptions {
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
  std::optional<std::size_t> test_threads;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<TimeLimitSettings> time_limits;
  std::optional<TestShard> shard;
};

}  // namespace testrun

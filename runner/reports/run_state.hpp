#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runner/core/duration.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/reports/log_file.hpp"

namespace testrun {

// The record of one run's results so far. Only the runner's thread touches it.
struct RunState {
  using Entry = std::pair<TestDescriptor, PageBuffer>;  // descriptor and captured output

  std::optional<LogFile> log_file;
  std::uint64_t total = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;
  std::uint64_t filtered_out = 0;
  std::uint64_t measured = 0;
  // Failures on threads no running test owned (a plain thread that outlived its test,
  // say): no test's, yet the run fails for them.
  std::uint64_t unowned_failures = 0;
  std::optional<Duration> exec_time;
  std::vector<Entry> failures;
  std::vector<Entry> successes;
  std::vector<Entry> ignores;
  std::vector<Entry> time_failures;
  // Whether passing tests go into `successes`: only a report that shows their output
  // reads it, and keeping every passing test would hold a copy of the whole suite.
  bool keep_successes = true;

  // What comes before a failure message added to the stored output.
  static constexpr std::string_view NOTE_PREFIX = "note: ";

  // Counts one finished test. A failure message is added to the stored output as a note,
  // which only the final report shows.
  void count_result(CompletedTest result);

  // The run's verdict: no test failed, and nothing failed outside the tests.
  bool all_passed() const { return failed == 0 && unowned_failures == 0; }
};

// A kept output moves when its list grows; a copy would duplicate every output kept so far.
static_assert(std::is_nothrow_move_constructible_v<RunState::Entry>);

}  // namespace testrun

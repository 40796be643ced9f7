#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"

namespace testrun {

struct RunState;

// What list mode counted while it called test_discovered.
struct DiscoveryCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

// The report sink of a run or a listing. Every operation may throw IoError.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;

  virtual void discovery_started() = 0;
  virtual void test_discovered(const TestDescriptor& test, std::string_view kind_word) = 0;
  virtual void discovery_finished(const DiscoveryCounts& counts) = 0;
  virtual void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) = 0;
  virtual void test_started(const TestDescriptor& test) = 0;
  virtual void test_timed_out(const TestDescriptor& test) = 0;
  // The captured output as the test left it, without the note the run state adds.
  virtual void test_finished(const CompletedTest& result) = 0;
  // True when the run passed (no failed test).
  virtual bool run_finished(const RunState& state) = 0;

  // A selected test that never started because the run ended early; `result` is the
  // not_run_result of its descriptor. By default reported like any ignored test, which
  // shows the reason as its message.
  virtual void test_not_run(const CompletedTest& result) { test_finished(result); }
  // The console's last line was ended by someone else: a line this writer goes on with
  // must be written whole again (a supervisor finishing another process's report).
  virtual void console_line_broken() {}
};

// An Ignored result whose descriptor carries `reason` as its ignore message.
CompletedTest not_run_result(TestDescriptor test, std::string_view reason);

}  // namespace testrun

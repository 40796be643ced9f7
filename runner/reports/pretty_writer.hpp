#pragma once

#include <cstddef>
#include <optional>

#include "runner/core/time_limits.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The default console report: one line per test, optionally coloured, with the test's
// time when time reporting is on.
class PrettyWriter final : public ReportWriter {
 public:
  PrettyWriter(ReportOutput sink, bool colour_on, std::size_t pad_width, bool parallel,
               std::optional<TimeLimitSettings> time_limits);

  void discovery_started() override {}
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finished(const DiscoveryCounts& counts) override;
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestDescriptor& test) override;
  void test_timed_out(const TestDescriptor& test) override;
  void test_finished(const TestDescriptor& test, const TestOutcome& outcome,
                     std::optional<Duration> exec_time, std::string_view captured_output,
                     const RunState& state) override;
  bool run_finished(const RunState& state) override;

 private:
  void put_status(const TestDescriptor& test, const TestOutcome& outcome);
  void put_time(const TestDescriptor& test, Duration time);

  ReportOutput sink_;
  bool colour_on_;
  std::size_t pad_width_;
  bool parallel_;
  std::optional<TimeLimitSettings> time_limits_;
};

}  // namespace testrun

#pragma once

#include <optional>

#include "runner/core/time_limits.hpp"
#include "runner/reports/console_report.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The default console report: one line per test, optionally coloured, with the test's
// time when time reporting is on (`time_limits` set). The output of passing tests is
// shown at the end only with `show_output`.
class PrettyWriter final : public ReportWriter {
 public:
  PrettyWriter(ReportOutput sink, ConsoleLayout layout, bool show_output,
               std::optional<TimeLimitSettings> time_limits);

  void discovery_started() override {}
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finished(const DiscoveryCounts& counts) override;
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestDescriptor& test) override;
  void test_timed_out(const TestDescriptor& test) override;
  void test_finished(const CompletedTest& result) override;
  bool run_finished(const RunState& state) override;
  // With its lead-in, which a test that never started has not had.
  void test_not_run(const CompletedTest& result) override {
    test_started(result.descriptor);
    test_finished(result);
  }
  void console_line_broken() override { lead_in_owed_ = line_open_; }

 private:
  void put_status(ConsoleLine& line, const TestDescriptor& test, const TestOutcome& outcome);
  void put_time(ConsoleLine& line, const TestDescriptor& test, Duration time);

  ReportOutput sink_;
  ConsoleLayout layout_;
  bool show_output_;
  std::optional<TimeLimitSettings> time_limits_;
  bool line_open_ = false;     // a test's lead-in waits for its status
  bool lead_in_owed_ = false;  // that lead-in no longer stands on the console's last line
};

}  // namespace testrun

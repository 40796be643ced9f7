#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/reports/console_report.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The compact console report: one character per result, 87 to a line ended by a count,
// and a line of its own for each failure. The output of passing tests is shown at the end
// only with `show_output`.
class TerseWriter final : public ReportWriter {
 public:
  TerseWriter(ReportOutput sink, ConsoleLayout layout, bool show_output);

  void discovery_started() override {}
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finished(const DiscoveryCounts&) override {}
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

 private:
  void count_mark();
  void put_progress();

  ReportOutput sink_;
  ConsoleLayout layout_;
  bool show_output_;
  std::uint64_t results_shown_ = 0;
  std::uint64_t line_marks_ = 0;
  std::size_t planned_total_ = 0;
};

}  // namespace testrun

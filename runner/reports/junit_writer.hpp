#pragma once

#include <string>
#include <vector>

#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The XML report for build servers: a one-line document whose body is written at the end
// of the run, since the suite element carries the totals. Not used for listings.
class JunitWriter final : public ReportWriter {
 public:
  explicit JunitWriter(ReportOutput sink) : sink_(std::move(sink)) {}

  void discovery_started() override;
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finished(const DiscoveryCounts& counts) override;
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestDescriptor&) override {}
  void test_timed_out(const TestDescriptor&) override {}
  void test_finished(const TestDescriptor& test, const TestOutcome& outcome,
                     std::optional<Duration> exec_time, std::string_view captured_output,
                     const RunState& state) override;
  bool run_finished(const RunState& state) override;

 private:
  struct StoredResult {
    TestDescriptor test;
    TestOutcome outcome;
    Duration exec_time{};
    std::string captured_output;
  };

  void put_result(const StoredResult& result, bool show_output);
  void put(std::string_view piece) { sink_.write(piece); }

  ReportOutput sink_;
  std::vector<StoredResult> results_;
};

}  // namespace testrun

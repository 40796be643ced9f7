#pragma once

#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The machine-readable report: one JSON object per call, each line written at once.
// Never coloured; keeps no state between calls. The output of passing tests is shown only
// with `show_output`; that of other tests always.
class JsonWriter final : public ReportWriter {
 public:
  // `list_tags`: each discovered test shows its tags (the C++ conventions).
  JsonWriter(ReportOutput sink, bool show_output, bool list_tags = false)
      : sink_(std::move(sink)), show_output_(show_output), list_tags_(list_tags) {}

  void discovery_started() override;
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finished(const DiscoveryCounts& counts) override;
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestDescriptor& test) override;
  void test_timed_out(const TestDescriptor& test) override;
  void test_finished(const CompletedTest& result) override;
  bool run_finished(const RunState& state) override;

 private:
  // One whole line in one write; a line is never split by the writer.
  void put_line(const std::string& line) { sink_.write(line); }

  ReportOutput sink_;
  bool show_output_;
  bool list_tags_;
};

}  // namespace testrun

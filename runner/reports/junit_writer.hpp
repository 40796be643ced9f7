#pragma once

#include <string>
#include <vector>

#include "runner/reports/junit_names.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The XML report for build servers: a one-line document whose body is written at the end
// of the run, since the suite element carries the totals. Not used for listings. The output
// of passing tests is included only with `show_output`; that of failed tests always.
// What the fuller document of the C++ conventions adds, for CI servers that show it: a test
// case with its reason for each ignored or skipped test, failure messages (the first line)
// with the whole failure as text, each test's and the suite's measured time, the suite
// named after the executable, and names split with a typed test's type or a table's row
// whole.
struct JunitDetail {
  bool full = false;
  std::string suite_name;
};

class JunitWriter final : public ReportWriter {
 public:
  JunitWriter(ReportOutput sink, bool show_output, JunitDetail detail = {})
      : sink_(std::move(sink)), show_output_(show_output), detail_(std::move(detail)) {}

  void discovery_started() override;
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finished(const DiscoveryCounts& counts) override;
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestDescriptor&) override {}
  void test_timed_out(const TestDescriptor&) override {}
  void test_finished(const CompletedTest& result) override;
  // Takes only the counts from the run state: its lists are split by outcome and hold
  // neither the times, the failure messages, nor the benchmarks.
  bool run_finished(const RunState& state) override;
  // Unlike an ignored test, an element of its own with a skipped mark and the reason, so
  // that every selected test stands in the document.
  void test_not_run(const CompletedTest& result) override;

 private:
  struct Stored {
    CompletedTest result;
    bool not_run = false;
  };

  void put_result(const CompletedTest& result);
  void put_failure(const CompletedTest& result);
  JunitNames names_of(const TestDescriptor& test) const;
  void put_not_run(const CompletedTest& result);
  void put(std::string_view piece) { sink_.write(piece); }

  ReportOutput sink_;
  bool show_output_;
  JunitDetail detail_;
  std::vector<Stored> results_;  // in arrival order
};

}  // namespace testrun

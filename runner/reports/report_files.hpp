#pragma once

#include <memory>
#include <vector>

#include "runner/options/run_options.hpp"
#include "runner/reports/pending_report_file.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The report files a run writes beside its console report: the JUnit and the JSON
// document when their settings name a path, and a test launcher's JUnit file. Every run event goes
// to each file's writer; when the run has finished, each file is given its name. A file is complete
// or absent, never cut off.
class ReportFiles final : public ReportWriter {
 public:
  // Opens the files the options name (none: an empty set). Throws IoError.
  static std::unique_ptr<ReportFiles> open(const RunOptions& options);

  bool empty() const { return reports_.empty(); }

  void discovery_started() override {}
  void test_discovered(const TestDescriptor&, std::string_view) override {}
  void discovery_finished(const DiscoveryCounts&) override {}
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestDescriptor& test) override;
  void test_timed_out(const TestDescriptor& test) override;
  void test_finished(const CompletedTest& result) override;
  // Finishes each document and gives its file its name; the verdict is the documents'.
  bool run_finished(const RunState& state) override;
  void test_not_run(const CompletedTest& result) override;

 private:
  struct Report {
    PendingReportFile* file;  // owned by the writer's output
    std::unique_ptr<ReportWriter> writer;
  };
  std::vector<Report> reports_;
};

// Sends every run event to the console writer and then to the report files; at the end
// of the run the files are finished first, so that a console that fails on its last
// lines still leaves them complete.
class ConsoleAndFiles final : public ReportWriter {
 public:
  ConsoleAndFiles(std::unique_ptr<ReportWriter> console, std::unique_ptr<ReportFiles> files)
      : console_(std::move(console)), files_(std::move(files)) {}

  void discovery_started() override { console_->discovery_started(); }
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override {
    console_->test_discovered(test, kind_word);
  }
  void discovery_finished(const DiscoveryCounts& counts) override {
    console_->discovery_finished(counts);
  }
  void run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    console_->run_started(test_count, shuffle_seed);
    files_->run_started(test_count, shuffle_seed);
  }
  void test_started(const TestDescriptor& test) override {
    console_->test_started(test);
    files_->test_started(test);
  }
  void test_timed_out(const TestDescriptor& test) override {
    console_->test_timed_out(test);
    files_->test_timed_out(test);
  }
  void test_finished(const CompletedTest& result) override {
    console_->test_finished(result);
    files_->test_finished(result);
  }
  bool run_finished(const RunState& state) override {
    files_->run_finished(state);
    return console_->run_finished(state);
  }
  void test_not_run(const CompletedTest& result) override {
    console_->test_not_run(result);
    files_->test_not_run(result);
  }

 private:
  std::unique_ptr<ReportWriter> console_;
  std::unique_ptr<ReportFiles> files_;
};

}  // namespace testrun

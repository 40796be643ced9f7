/*
 * Feeds the run's events to one writer for each report file. open() builds the list of reports,
 * and each event then goes through it in the order the files were added. At the end a writer
 * completes its document before its file is committed, one report after the other.
 */
#include "runner/reports/report_files.hpp"

#include "runner/reports/report_format_writers.hpp"

namespace testrun {

std::unique_ptr<ReportFiles> ReportFiles::open(const RunOptions& options) {
  auto files = std::make_unique<ReportFiles>();
  const auto add = [&](const std::optional<std::string>& path, ReportFormat format) {
    if (!path)
      return;
    // If a later path cannot be opened, the exception destroys the set and the reports already
    // added to it.
    std::unique_ptr<PendingReportFile> file = PendingReportFile::create(*path);
    // Taken before ownership moves into the output and on to the writer; commit() is later called
    // through this pointer.
    PendingReportFile* raw = file.get();
    ReportOutput output{std::unique_ptr<ByteSink>(std::move(file))};
    files->reports_.push_back({raw, make_file_writer(format, std::move(output), options)});
  };
  add(options.junit_file, ReportFormat::Junit);
  add(options.json_file, ReportFormat::Json);
  add(options.launcher_junit_file, ReportFormat::Junit);
  return files;
}

void ReportFiles::run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  for (Report& report : reports_)
    report.writer->run_started(test_count, shuffle_seed);
}

void ReportFiles::test_started(const TestDescriptor& test) {
  for (Report& report : reports_)
    report.writer->test_started(test);
}

void ReportFiles::test_timed_out(const TestDescriptor& test) {
  for (Report& report : reports_)
    report.writer->test_timed_out(test);
}

void ReportFiles::test_finished(const CompletedTest& result) {
  for (Report& report : reports_)
    report.writer->test_finished(result);
}

bool ReportFiles::run_finished(const RunState& state) {
  bool passed = true;
  for (Report& report : reports_) {
    // The writer's call stands left of &&, so that each document is finished even after an earlier
    // one has returned false.
    passed = report.writer->run_finished(state) && passed;
    report.file->commit();
  }
  return passed;
}

void ReportFiles::test_not_run(const CompletedTest& result) {
  for (Report& report : reports_)
    report.writer->test_not_run(result);
}

}  // namespace testrun

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/execution/run_loop.hpp"
#include "runner/execution/run_settings.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/report_files.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

class SupervisionLink;

// Selects, orders, runs and reports the tests, at most `threads` at once. Returns the
// verdict: true when no test failed. Throws IoError on the first failure of a report or
// log write. With a link, the supervising process hears of every report event first;
// report files, when given, are written beside the console report.
bool run_selected_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                        std::size_t threads, const RunSettings& settings = {},
                        SupervisionLink* link = nullptr,
                        std::unique_ptr<ReportFiles> files = nullptr);

// The selected tests, numbered, in the order they run: the tests (shuffled when there is a
// seed), then the benchmarks that --bench runs after them. Points into the registry.
struct RunOrder {
  std::vector<PlannedTest> tests;
  std::vector<PlannedTest> benchmarks;
  std::size_t selected = 0;
};
RunOrder order_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                   std::optional<std::uint64_t> seed);

// The same order with each test's prepared descriptor, paired with its run index.
using NumberedTest = std::pair<std::size_t, TestDescriptor>;
struct RunPlan {
  std::vector<NumberedTest> tests;
  std::vector<NumberedTest> benchmarks;
  std::size_t selected = 0;
};
RunPlan plan_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                 std::optional<std::uint64_t> seed);

}  // namespace testrun

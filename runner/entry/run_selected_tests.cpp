#include "runner/entry/run_selected_tests.hpp"

#include <algorithm>
#include <chrono>

#include "runner/execution/bencher.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/execution/run_loop.hpp"
#include "runner/reports/report_formats.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/supervision/forwarding_writer.hpp"

namespace testrun {
namespace {

constexpr int BENCH_SAMPLES = 10;
constexpr std::uint64_t BENCH_ITERATIONS = 100;

CompletedTest run_benchmark(std::size_t run_index, TestDescriptor test) {
  std::vector<double> samples;
  for (int i = 0; i < BENCH_SAMPLES; ++i) {
    Bencher bencher(BENCH_ITERATIONS);
    test.bench(bencher);
    samples.push_back(static_cast<double>(bencher.elapsed().count()) /
                      static_cast<double>(bencher.iterations()));
  }
  return CompletedTest{
      run_index, std::move(test), TestOutcome::benchmarked(std::move(samples)), std::nullopt, {}};
}

}  // namespace

bool run_selected_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                        const RunPlan& plan, SupervisionLink* link,
                        std::unique_ptr<ReportFiles> files) {
  std::unique_ptr<ReportWriter> writer = make_writer_for_run(
      options, registered, options.threads,
      colour_wanted(options) ? ReportOutput::for_stdout() : ReportOutput::plain_stdout(),
      options.long_running_notice);
  if (files && !files->empty())
    writer = std::make_unique<ConsoleAndFiles>(std::move(writer), std::move(files));
  ForwardingWriter* forwarding = nullptr;
  if (link != nullptr) {
    auto forwarding_writer =
        std::make_unique<ForwardingWriter>(std::move(writer), *link, options, plan);
    forwarding = forwarding_writer.get();
    writer = std::move(forwarding_writer);
  }

  RunState state;
  // Passing tests' output is kept only for a closing part that shows it.
  state.keep_successes = options.show_output;
  if (options.log_path)
    state.log_file = LogFile::open(*options.log_path);

  const auto suite_start = std::chrono::steady_clock::now();
  state.filtered_out = plan.filtered_out();
  state.total = plan.selected;
  writer->run_started(plan.selected, plan.seed);

  RunLoop loop(options, *writer, state);
  loop.run(plan.tests);
  for (const PlannedTest& bench : plan.benchmarks) {
    TestDescriptor test = prepared_test(options, *bench.test);
    if (forwarding != nullptr)
      forwarding->benchmark_starting(bench.run_index, test);
    mark_body_started(bench.run_index);
    CompletedTest result = run_benchmark(bench.run_index, std::move(test));
    mark_body_ended(bench.run_index, false);
    loop.record_result(std::move(result));
  }

  state.exec_time = std::chrono::steady_clock::now() - suite_start;
  return writer->run_finished(state);
}

}  // namespace testrun

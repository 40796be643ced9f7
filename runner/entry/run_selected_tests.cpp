#include "runner/entry/run_selected_tests.hpp"

#include <algorithm>
#include <chrono>

#include "runner/entry/forwarding_writer.hpp"
#include "runner/entry/report_writer_factory.hpp"
#include "runner/execution/bencher.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/run_loop.hpp"
#include "runner/execution/select_tests.hpp"
#include "runner/execution/shuffle_seed.hpp"
#include "runner/execution/shuffle_tests.hpp"
#include "runner/reports/run_state.hpp"

namespace testrun {
namespace {

constexpr int BENCH_SAMPLES = 10;
constexpr std::uint64_t BENCH_ITERATIONS = 100;

// Without --bench a benchmark runs once as a plain test.
void run_benchmarks_as_tests(std::vector<TestDescriptor>& selected) {
  for (TestDescriptor& test : selected) {
    if (!test.is_benchmark())
      continue;
    test.body = [bench = std::move(test.bench)] {
      Bencher once(1);
      bench(once);
      return TestResult{};
    };
    test.bench = nullptr;
  }
}

CompletedTest run_benchmark(std::size_t run_index, const TestDescriptor& test) {
  std::vector<double> samples;
  for (int i = 0; i < BENCH_SAMPLES; ++i) {
    Bencher bencher(BENCH_ITERATIONS);
    test.bench(bencher);
    samples.push_back(static_cast<double>(bencher.elapsed().count()) /
                      static_cast<double>(bencher.iterations()));
  }
  return CompletedTest{
      run_index, test, TestOutcome::benchmarked(std::move(samples)), std::nullopt, {}};
}

}  // namespace

RunPlan plan_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                 std::optional<std::uint64_t> seed) {
  std::vector<TestDescriptor> selected = select_tests(options, registered);
  if (!options.run_benchmarks)
    run_benchmarks_as_tests(selected);
  for (TestDescriptor& test : selected)
    test.pad_name = test.is_benchmark();

  RunPlan plan;
  plan.selected = selected.size();
  plan.tests.reserve(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    (selected[i].is_benchmark() ? plan.benchmarks : plan.tests)
        .emplace_back(i, std::move(selected[i]));
  }
  if (seed)
    shuffle_tests(*seed, plan.tests);
  return plan;
}

bool run_selected_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                        std::size_t threads, const RunSettings& settings, SupervisionLink* link,
                        std::unique_ptr<ReportFiles> files) {
  std::unique_ptr<ReportWriter> writer = make_writer_for_run(
      options, registered, threads,
      colour_wanted(options) ? ReportOutput::for_stdout() : ReportOutput::plain_stdout(), settings);
  if (files && !files->empty())
    writer = std::make_unique<ConsoleAndFiles>(std::move(writer), std::move(files));
  ForwardingWriter* forwarding = nullptr;
  if (link != nullptr) {
    auto forwarding_writer = std::make_unique<ForwardingWriter>(std::move(writer), *link, options);
    forwarding = forwarding_writer.get();
    writer = std::move(forwarding_writer);
  }

  RunState state;
  if (options.log_path)
    state.log_file = LogFile::open(*options.log_path);

  const auto suite_start = std::chrono::steady_clock::now();
  const std::optional<std::uint64_t> seed = shuffle_seed_for_run(options);
  RunPlan plan = plan_run(options, registered, seed);
  state.filtered_out = registered.size() - plan.selected;
  state.total = plan.selected;
  writer->run_started(plan.selected, seed);

  RunLoop loop(options, settings, *writer, state);
  loop.run(std::move(plan.tests), threads);
  for (const auto& [run_index, bench] : plan.benchmarks) {
    if (forwarding != nullptr)
      forwarding->benchmark_starting(run_index, bench);
    mark_body_started(run_index);
    CompletedTest result = run_benchmark(run_index, bench);
    mark_body_ended(run_index, false);
    loop.record_result(std::move(result));
  }

  state.exec_time = std::chrono::steady_clock::now() - suite_start;
  return writer->run_finished(state);
}

}  // namespace testrun

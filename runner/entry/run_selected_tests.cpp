#include "runner/entry/run_selected_tests.hpp"

#include <algorithm>
#include <chrono>

#include "runner/entry/forwarding_writer.hpp"
#include "runner/entry/report_writer_factory.hpp"
#include "runner/execution/bencher.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/execution/run_loop.hpp"
#include "runner/execution/select_tests.hpp"
#include "runner/execution/shuffle_seed.hpp"
#include "runner/execution/shuffle_tests.hpp"
#include "runner/execution/unowned_failures.hpp"
#include "runner/reports/run_state.hpp"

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

RunOrder order_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                   std::optional<std::uint64_t> seed) {
  const std::vector<std::size_t> selected = select_test_indices(options, registered);
  RunOrder order;
  order.selected = selected.size();
  order.tests.reserve(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const TestDescriptor& test = registered[selected[i]];
    // Without --bench a benchmark runs once as a plain test.
    const bool benchmark = test.is_benchmark() && options.run_benchmarks;
    (benchmark ? order.benchmarks : order.tests).push_back({i, &test});
  }
  if (seed) {
    // Keyed as the prepared tests are: the tests here are never padded.
    std::vector<ShuffleKey> keys;
    keys.reserve(order.tests.size());
    for (const PlannedTest& planned : order.tests)
      keys.push_back({planned.test->name, false});
    std::vector<PlannedTest> shuffled;
    shuffled.reserve(order.tests.size());
    for (std::size_t from : shuffle_order(*seed, keys))
      shuffled.push_back(order.tests[from]);
    order.tests = std::move(shuffled);
  }
  return order;
}

RunPlan plan_run(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                 std::optional<std::uint64_t> seed) {
  const RunOrder order = order_run(options, registered, seed);
  RunPlan plan;
  plan.selected = order.selected;
  for (const auto& [from, to] :
       {std::pair{&order.tests, &plan.tests}, std::pair{&order.benchmarks, &plan.benchmarks}}) {
    to->reserve(from->size());
    for (const PlannedTest& planned : *from)
      to->emplace_back(planned.run_index, prepared_test(options, *planned.test));
  }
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
  // Passing tests' output is kept only for a closing part that shows it.
  state.keep_successes = options.show_output;
  if (options.log_path)
    state.log_file = LogFile::open(*options.log_path);

  const auto suite_start = std::chrono::steady_clock::now();
  const std::optional<std::uint64_t> seed = shuffle_seed_for_run(options);
  const RunOrder order = order_run(options, registered, seed);
  state.filtered_out = registered.size() - order.selected;
  state.total = order.selected;
  writer->run_started(order.selected, seed);

  RunLoop loop(options, settings, *writer, state);
  loop.run(order.tests, threads);
  for (const PlannedTest& bench : order.benchmarks) {
    TestDescriptor test = prepared_test(options, *bench.test);
    if (forwarding != nullptr)
      forwarding->benchmark_starting(bench.run_index, test);
    mark_body_started(bench.run_index);
    CompletedTest result = run_benchmark(bench.run_index, std::move(test));
    mark_body_ended(bench.run_index, false);
    loop.record_result(std::move(result));
  }

  state.exec_time = std::chrono::steady_clock::now() - suite_start;
  // Read last: a thread that outlives its test may fail while the last tests end.
  state.unowned_failures = unowned_failure_count();
  return writer->run_finished(state);
}

}  // namespace testrun

/*
 * Carries a planned run from its first report event to its verdict. Writers are wrapped from the
 * inside out: the console or silent one, then the report files, then the link to the supervisor,
 * so an event enters at the outermost layer present. The planned tests go through the run loop
 * first, then the benchmarks run here one after another, and the results of both are recorded
 * through the same loop. The run state gathers what the closing event needs for the verdict.
 */
#include "runner/entry/run_selected_tests.hpp"

#include <algorithm>
#include <chrono>

#include "runner/execution/bencher.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/execution/run_loop.hpp"
#include "runner/execution/unowned_failures.hpp"
#include "runner/reports/report_format_writers.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/supervision/forwarding_writer.hpp"

namespace testrun {
namespace {

constexpr int BENCH_SAMPLES = 10;
constexpr std::uint64_t BENCH_ITERATIONS = 100;

// Calls the body once per sample, each time with a fresh Bencher, and stores the mean time of one
// iteration: 5000 elapsed ticks over 100 iterations give 50.0. The result has no execution time
// and no captured output.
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

// The console writer of a test process that goes on after another died: the report is
// the supervisor's to write; only the verdict is this process's.
class SilentWriter final : public ReportWriter {
 public:
  void discovery_started() override {}
  void test_discovered(const TestDescriptor&, std::string_view) override {}
  void discovery_finished(const DiscoveryCounts&) override {}
  void run_started(std::size_t, std::optional<std::uint64_t>) override {}
  void test_started(const TestDescriptor&) override {}
  void test_timed_out(const TestDescriptor&) override {}
  void test_finished(const CompletedTest&) override {}
  bool run_finished(const RunState& state) override { return state.all_passed(); }
};

}  // namespace

bool run_selected_tests(const RunOptions& options, const std::vector<TestDescriptor>& registered,
                        const RunPlan& plan, SupervisionLink* link,
                        std::unique_ptr<ReportFiles> files, bool continuation) {
  std::unique_ptr<ReportWriter> writer =
      continuation ? std::make_unique<SilentWriter>()
                   : make_writer_for_run(options, registered, options.threads,
                                         colour_wanted(options) ? ReportOutput::for_stdout()
                                                                : ReportOutput::plain_stdout(),
                                         options.long_running_notice);
  if (files && !files->empty())
    writer = std::make_unique<ConsoleAndFiles>(std::move(writer), std::move(files));
  // Does not own the writer: it points into the object `writer` holds, so `writer` must not be
  // replaced after this block. It stays null without a link, and the benchmark loop checks for
  // that.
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
    state.log_file = continuation ? LogFile::open_to_append(*options.log_path)
                                  : LogFile::open(*options.log_path);

  // Taken before the start event, so the run's time includes reporting it.
  const auto suite_start = std::chrono::steady_clock::now();
  state.filtered_out = plan.filtered_out();
  state.total = plan.runs;
  writer->run_started(plan.runs, plan.seed);

  RunLoop loop(options, *writer, state);
  loop.run(plan.tests);
  for (const PlannedTest& bench : plan.benchmarks) {
    TestDescriptor test = prepared_test(options, *bench.test);
    // Announced while `test` is still whole, since its descriptor is moved into run_benchmark
    // below.
    if (forwarding != nullptr)
      forwarding->benchmark_starting(bench.run_index, test);
    // The two marks enclose only the benchmark's own work; recording its result comes after the
    // second, outside the body.
    mark_body_started(bench.run_index);
    CompletedTest result = run_benchmark(bench.run_index, std::move(test));
    mark_body_ended(bench.run_index, false);
    loop.record_result(std::move(result));
  }

  // Set before run_finished, which receives the state and gives the verdict; results recorded
  // later would miss the closing report.
  state.exec_time = std::chrono::steady_clock::now() - suite_start;
  // Read last: a thread that outlives its test may fail while the last tests end.
  state.unowned_failures = unowned_failure_count();
  return writer->run_finished(state);
}

}  // namespace testrun

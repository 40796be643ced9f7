/*
 * Reduces a benchmark's samples to their median and spread and words both for a report.
 */
#include "runner/reports/bench_summary.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace testrun {
namespace {

std::string whole_text(double value) {
  // The largest finite double has 309 digits before the point, so 400 characters hold it with its
  // sign.
  std::array<char, 400> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 0);
  return std::string(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

}  // namespace

BenchSummary summarise_bench(const std::vector<double>& samples) {
  if (samples.empty())
    return {};
  std::vector<double> sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t mid = sorted.size() / 2;
  // Samples 4, 1, 3, 2 sort to 1, 2, 3, 4: mid is 2 and the median (2 + 3) / 2 = 2.5. The return
  // for no samples keeps mid - 1 from wrapping.
  const double median = sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return {median, sorted.back() - sorted.front()};
}

std::string bench_summary_text(const std::vector<double>& samples) {
  const BenchSummary summary = summarise_bench(samples);
  return whole_text(summary.median) + " ns/iter, spread " + whole_text(summary.spread) + " ns";
}

}  // namespace testrun

#pragma once

#include <string>
#include <vector>

namespace testrun {

// The statistics kept for a benchmark's samples (nanoseconds per iteration).
struct BenchSummary {
  double median = 0;
  double spread = 0;  // maximum minus minimum
};

// Zero median and spread for no samples.
BenchSummary summarise_bench(const std::vector<double>& samples);

// "{median} ns/iter, spread {spread} ns", both rounded to whole nanoseconds.
std::string bench_summary_text(const std::vector<double>& samples);

}  // namespace testrun

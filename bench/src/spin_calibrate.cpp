// Prints how many spin iterations take about one millisecond of CPU time on this machine
// (the smallest of several tries, so load from other processes does not inflate it).
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "spin.hpp"

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  constexpr std::uint64_t probe = 10'000'000;
  double best = 1e9;
  std::uint64_t sink = 0;
  for (int i = 0; i < 7; ++i) {
    const double start = cpu_seconds();
    sink += bench::spin(probe);
    best = std::min(best, cpu_seconds() - start);
  }
  const auto per_ms = static_cast<std::uint64_t>(static_cast<double>(probe) / (best * 1000.0));
  std::printf("%llu\n", static_cast<unsigned long long>(per_ms + (sink & 1)));
  return 0;
}

// What the hook runner spends after reading a child's output: checking two 64 MiB ASCII
// outputs as UTF-8, as the checks' outcome record does (valid text is kept as read, so
// nothing is copied). Prints the median seconds of five checks of both outputs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/utf8.hpp"

int main() {
  const std::string bytes(std::size_t{64} << 20, 'x');
  std::vector<double> times;
  std::size_t valid = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    valid += testrun::is_valid_utf8(bytes) ? 1 : 0;
    valid += testrun::is_valid_utf8(bytes) ? 1 : 0;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.6f %zu\n", times[2], valid);
  return 0;
}

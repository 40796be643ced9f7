// What the hook runner spends after reading a child's output: decoding two 64 MiB ASCII
// outputs into fresh texts, as the checks' outcome record does. Prints the median seconds
// of five decodes of both outputs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/utf8.hpp"

int main() {
  const std::string bytes(std::size_t{64} << 20, 'x');
  std::vector<double> times;
  std::size_t sink = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::string out = testrun::decode_utf8_lossy(bytes);
    const std::string err = testrun::decode_utf8_lossy(bytes);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    sink += out.size() + err.size();
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.6f %zu\n", times[2], sink);
  return 0;
}

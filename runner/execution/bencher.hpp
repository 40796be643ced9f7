#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

namespace testrun {

// The timing argument of a benchmark body: the body hands the code to measure to iter(),
// which runs it `iterations` times and keeps the elapsed time.
class Bencher {
 public:
  explicit Bencher(std::uint64_t iterations) : iterations_(iterations) {}

  template <class F>
  void iter(F&& code) {
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < iterations_; ++i)
      code();
    elapsed_ += std::chrono::steady_clock::now() - start;
  }

  std::uint64_t iterations() const { return iterations_; }
  std::chrono::nanoseconds elapsed() const { return elapsed_; }

 private:
  std::uint64_t iterations_;
  std::chrono::nanoseconds elapsed_{0};
};

}  // namespace testrun

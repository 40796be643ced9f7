#include "runner/execution/shuffle_seed.hpp"

#include "runner/execution/abort.hpp"

namespace testrun {

std::optional<std::uint64_t> shuffle_seed_for_run(const RunOptions& options) {
  return shuffle_seed_for_run(options, [] { return std::chrono::system_clock::now(); });
}

std::optional<std::uint64_t> shuffle_seed_for_run(const RunOptions& options,
                                                  const WallClock& read_clock) {
  if (options.shuffle_seed) {
    return options.shuffle_seed;
  }
  if (!options.shuffle) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const auto since_epoch = read_clock().time_since_epoch();
  if (since_epoch < since_epoch.zero()) {
    abort_test("Failed to get system time: the wall clock reads before the Unix epoch");
  }
  // Split before scaling: a clock with a coarser tick could overflow a signed nanosecond
  // count, while unsigned arithmetic wraps modulo 2^64 as wanted.
  const auto whole_seconds = floor<seconds>(since_epoch);
  const auto sub_second_nanos = duration_cast<nanoseconds>(since_epoch - whole_seconds);
  return static_cast<std::uint64_t>(whole_seconds.count()) * 1'000'000'000ULL +
         static_cast<std::uint64_t>(sub_second_nanos.count());
}

}  // namespace testrun

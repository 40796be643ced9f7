#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "runner/options/run_options.hpp"

namespace testrun {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The seed that orders a run, or none when the tests keep registry order. A given seed
// wins (and alone turns shuffling on); otherwise shuffling takes the wall clock's
// nanoseconds since the Unix epoch, low 64 bits. A clock reading before the epoch aborts
// the calling (runner) thread.
std::optional<std::uint64_t> shuffle_seed_for_run(const RunOptions& options);
// As above, reading the wall clock through `read_clock` (only when a seed must be derived).
std::optional<std::uint64_t> shuffle_seed_for_run(const RunOptions& options,
                                                  const WallClock& read_clock);

}  // namespace testrun

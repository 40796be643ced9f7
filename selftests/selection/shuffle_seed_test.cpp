/*
 * Pins down where a run's shuffle seed comes from: a seed in the options wins, a run without
 * shuffling gets none, and a shuffling run without a seed takes the clock's nanoseconds since the
 * epoch. The clock is passed in as a callable, so a test can fix the time or turn a read into a
 * failure.
 */
#include "runner/execution/shuffle_seed.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace testrun {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// The cast is explicit because system_clock's tick is implementation-defined, and a coarser one
// does not accept nanoseconds implicitly.
system_clock::time_point at(nanoseconds since_epoch) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(since_epoch));
}

WallClock fixed_clock(nanoseconds since_epoch) {
  return [since_epoch] { return at(since_epoch); };
}

WallClock clock_that_must_not_be_read() {
  return [] {
    // ADD_FAILURE records the failure but does not leave the lambda, so a time point must still be
    // returned.
    ADD_FAILURE() << "wall clock read although no seed had to be derived";
    return at(nanoseconds(0));
  };
}

TEST(ShuffleSeedForRun, GivenSeedWinsWithOrWithoutShuffle) {
  RunOptions options;
  options.shuffle_seed = 42;
  EXPECT_EQ(shuffle_seed_for_run(options, clock_that_must_not_be_read()), 42u);
  options.shuffle = true;
  EXPECT_EQ(shuffle_seed_for_run(options, clock_that_must_not_be_read()), 42u);
  options.shuffle_seed = 0;  // zero is a seed like any other
  EXPECT_EQ(shuffle_seed_for_run(options, clock_that_must_not_be_read()), 0u);
}

TEST(ShuffleSeedForRun, NoShuffleNoSeed) {
  EXPECT_EQ(shuffle_seed_for_run(RunOptions{}, clock_that_must_not_be_read()), std::nullopt);
}

TEST(ShuffleSeedForRun, ShuffleTakesNanosecondsSinceEpoch) {
  RunOptions options;
  options.shuffle = true;
  EXPECT_EQ(shuffle_seed_for_run(options, fixed_clock(nanoseconds(0))), 0u);
  EXPECT_EQ(shuffle_seed_for_run(options, fixed_clock(seconds(1) + nanoseconds(5))),
            1'000'000'005u);
  EXPECT_EQ(
      shuffle_seed_for_run(options, fixed_clock(seconds(1'700'000'000) + nanoseconds(123456789))),
      1'700'000'000'123'456'789u);
}

TEST(ShuffleSeedForRun, DefaultClockIsTheWallClock) {
  RunOptions options;
  options.shuffle = true;
  // Clock reads on both sides of the call bracket a seed whose exact value can't be known.
  const auto before = system_clock::now().time_since_epoch();
  const std::optional<std::uint64_t> seed = shuffle_seed_for_run(options);
  const auto after = system_clock::now().time_since_epoch();
  ASSERT_TRUE(seed.has_value());
  EXPECT_GE(*seed,
            static_cast<std::uint64_t>(std::chrono::duration_cast<nanoseconds>(before).count()));
  EXPECT_LE(*seed,
            static_cast<std::uint64_t>(std::chrono::duration_cast<nanoseconds>(after).count()));
}

TEST(ShuffleSeedForRunDeathTest, ClockBeforeEpochAbortsRunnerThread) {
  RunOptions options;
  options.shuffle = true;
  // EXPECT_EXIT runs the call in a child process, so exit code 101 does not end the test program;
  // the text is matched against the child's stderr.
  EXPECT_EXIT(shuffle_seed_for_run(options, fixed_clock(nanoseconds(-1))),
              ::testing::ExitedWithCode(101), "Failed to get system time");
}

}  // namespace
}  // namespace testrun

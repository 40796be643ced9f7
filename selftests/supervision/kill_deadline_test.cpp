/*
 * Checks how earliest_deadline picks the next body to fall due from a list of marks, where a mark
 * is either a state constant or a running body's start in nanoseconds. The result carries the
 * mark's index and its start plus the limit.
 */
#include "runner/supervision/kill_deadline.hpp"

#include <gtest/gtest.h>

#include "runner/execution/body_marks.hpp"

namespace testrun {
namespace {

using std::chrono::seconds;

std::chrono::steady_clock::time_point at_ns(std::int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// Only running bodies count, and the one running longest falls due first.
TEST(KillDeadline, TheLongestRunningBodyFallsDueFirst) {
  const std::vector<std::int64_t> marks{body_mark::NOT_STARTED,   5'000,
                                        body_mark::ENDED_PASSING, 2'000,
                                        body_mark::ENDED_FAILING, 9'000};
  const auto deadline = earliest_deadline(marks, seconds(3));
  ASSERT_TRUE(deadline);
  // Starts 5000, 2000 and 9000 are running; the smallest is at index 3.
  EXPECT_EQ(deadline->position, 3u);
  EXPECT_EQ(deadline->at, at_ns(2'000) + seconds(3));
}

TEST(KillDeadline, NoBodyRunningHasNoDeadline) {
  EXPECT_FALSE(earliest_deadline({}, seconds(1)));
  EXPECT_FALSE(earliest_deadline({body_mark::NOT_STARTED, body_mark::ENDED_PASSING}, seconds(1)));
}

}  // namespace
}  // namespace testrun

/*
 * Checks that results sent from another thread are received in the order they were sent, and that
 * a wait with a deadline gives up empty-handed or hands over what is already queued.
 */
#include "runner/execution/completion_channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace testrun {
namespace {

CompletedTest result(std::size_t index) {
  CompletedTest r;
  r.run_index = index;
  return r;
}

TEST(CompletionChannel, DeliversInArrivalOrderAcrossThreads) {
  CompletionChannel channel;
  std::thread sender([&] {
    for (std::size_t i = 0; i < 100; ++i)
      channel.send(result(i));
  });
  // The receives run while the sender may still be sending, so receive has to block whenever the
  // channel is empty.
  for (std::size_t i = 0; i < 100; ++i)
    EXPECT_EQ(channel.receive().run_index, i);
  sender.join();
}

TEST(CompletionChannel, WaitUntilDeadlineReturnsNothingWhenEmpty) {
  CompletionChannel channel;
  const auto now = CompletionChannel::Clock::now();
  EXPECT_FALSE(channel.receive_until(now + std::chrono::milliseconds(5)).has_value());
  EXPECT_FALSE(channel.receive_until(now - std::chrono::seconds(1)).has_value());
  channel.send(result(7));
  // A passed deadline still hands over what is already there.
  const auto got = channel.receive_until(now - std::chrono::seconds(1));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->run_index, 7u);
}

}  // namespace
}  // namespace testrun

#include "tests/env_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using testrun::EnvLock;

TEST(EnvLockTest, SecondHolderWaitsUntilFirstReleases) {
  EnvLock lock;
  std::mutex events_mutex;
  std::vector<std::string> events;
  const auto record = [&](std::string event) {
    std::lock_guard guard(events_mutex);
    events.push_back(std::move(event));
  };

  std::optional<testrun::EnvLockHolder> first(lock.acquire());
  record("first acquired");
  std::thread second([&] {
    const testrun::EnvLockHolder holder = lock.acquire();
    record("second acquired");
  });
  // Gives a broken lock the chance to let the second holder in early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  record("first releasing");
  first.reset();
  second.join();

  EXPECT_EQ(events,
            (std::vector<std::string>{"first acquired", "first releasing", "second acquired"}));
  EXPECT_FALSE(lock.poisoned());
}

TEST(EnvLockTest, HolderReleasedByAnAbortPoisonsButDoesNotBlock) {
  EnvLock lock;
  std::thread([&] {
    try {
      const testrun::EnvLockHolder holder = lock.acquire();
      throw std::runtime_error("check failed");
    } catch (const std::runtime_error&) {
    }
  }).join();
  EXPECT_TRUE(lock.poisoned());

  // The next holder gets in, and a clean release does not clear the mark.
  { const testrun::EnvLockHolder holder = lock.acquire(); }
  EXPECT_TRUE(lock.poisoned());
}

// A holder taken while some unrelated exception is already in flight (during unwinding)
// and released normally is not an aborting holder.
TEST(EnvLockTest, HolderTakenDuringUnwindingPoisonsOnlyIfItsOwnScopeAborts) {
  EnvLock lock;
  struct TakesLockWhileUnwinding {
    EnvLock& lock;
    ~TakesLockWhileUnwinding() { const testrun::EnvLockHolder holder = lock.acquire(); }
  };
  try {
    TakesLockWhileUnwinding during_unwind{lock};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.poisoned());
}

}  // namespace

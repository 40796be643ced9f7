#include "runner/core/page_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "runner/execution/capture.hpp"

namespace {

using testrun::CaptureBuffer;
using testrun::PageBuffer;

// Bytes whose value depends on their position, so that a lost, repeated or moved piece
// shows; with every byte value, NUL included.
std::string pattern(std::size_t size, std::size_t seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + seed + i / 4093) & 0xff);
  return bytes;
}

constexpr std::size_t SMALL = PageBuffer::SMALL_LIMIT;

struct GrowthCase {
  std::size_t size;
  std::size_t piece;
};

// Sizes around the move from the small string into a mapping and across several
// remappings, appended in pieces that do and do not divide the limits.
const GrowthCase GROWTH_CASES[] = {
    {0, 1},
    {1, 1},
    {SMALL - 1, 4096},
    {SMALL, 4096},
    {SMALL + 1, 4096},
    {SMALL + 1, SMALL + 1},
    {3 * SMALL + 7, 65537},
    {9 * 1024 * 1024 + 3, 1000003},
    {40 * 1024 * 1024 + 5, 4096},
};

TEST(PageBufferTest, AppendKeepsEveryByteInOrderAcrossGrowth) {
  for (const GrowthCase& c : GROWTH_CASES) {
    const std::string expected = pattern(c.size);
    PageBuffer buffer;
    for (std::size_t done = 0; done < expected.size(); done += c.piece)
      buffer.append(std::string_view(expected).substr(done, c.piece));
    ASSERT_EQ(buffer.size(), expected.size()) << c.size << "/" << c.piece;
    EXPECT_TRUE(buffer.view() == expected) << c.size << "/" << c.piece;
    const std::string taken = buffer.take_string();
    EXPECT_TRUE(taken == expected) << c.size << "/" << c.piece;
    EXPECT_TRUE(buffer.empty()) << c.size << "/" << c.piece;
    EXPECT_EQ(buffer.view(), "") << c.size << "/" << c.piece;
  }
}

// The way a reader fills it: room asked for, only part of it written each time.
TEST(PageBufferTest, RoomAndCommitKeepPartialWritesInOrder) {
  for (const GrowthCase& c : GROWTH_CASES) {
    const std::string expected = pattern(c.size, 7);
    PageBuffer buffer;
    std::size_t done = 0;
    while (done < expected.size()) {
      char* at = buffer.room(c.piece);
      ASSERT_GE(buffer.room_size(), c.piece);
      // Writes less than was asked for, as a short read does.
      const std::size_t n = std::min({c.piece / 2 + 1, buffer.room_size(), expected.size() - done});
      std::copy_n(expected.data() + done, n, at);
      buffer.commit(n);
      done += n;
    }
    EXPECT_TRUE(buffer.take_string() == expected) << c.size << "/" << c.piece;
  }
}

TEST(PageBufferTest, TakenStringHasTheAskedSpareRoom) {
  for (const std::size_t size : {std::size_t{10}, SMALL + 10, 5 * SMALL}) {
    PageBuffer buffer;
    buffer.append(pattern(size));
    const std::string taken = buffer.take_string(64 * 1024);
    EXPECT_EQ(taken.size(), size);
    EXPECT_GE(taken.capacity(), size + 64 * 1024);
  }
}

TEST(PageBufferTest, MovesHandOverTheBytesAndLeaveAnEmptyUsableBuffer) {
  for (const std::size_t size : {std::size_t{5}, 3 * SMALL}) {
    const std::string expected = pattern(size);
    PageBuffer first;
    first.append(expected);
    PageBuffer second(std::move(first));
    EXPECT_TRUE(first.empty());
    PageBuffer third;
    third.append("old");
    third = std::move(second);
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(third.view() == expected);
    first.append("again");
    EXPECT_EQ(first.take_string(), "again");
    third.clear();
    EXPECT_TRUE(third.empty());
    third.append("after clear");
    EXPECT_EQ(third.view(), "after clear");
  }
}

// A buffer made from a string holds its bytes as they are, whatever their size, and
// grows from there like any other.
TEST(PageBufferTest, AdoptedStringGrowsOnFromItsBytes) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{3}, SMALL - 1, SMALL, 3 * SMALL}) {
    const std::string expected = pattern(size + SMALL + 5, 3);
    PageBuffer buffer(expected.substr(0, size));
    EXPECT_TRUE(buffer.view() == std::string_view(expected).substr(0, size)) << size;
    buffer.append(std::string_view(expected).substr(size));
    EXPECT_TRUE(buffer.view() == expected) << size;
    EXPECT_TRUE(buffer.take_string() == expected) << size;
  }
}

// Output from the test's own thread and the threads it starts lands whole: every
// append stays in one piece and none is lost, however large the buffer grows.
TEST(CaptureBufferTest, AppendsFromSeveralThreadsAreKeptWhole) {
  CaptureBuffer buffer;
  constexpr int THREADS = 4;
  constexpr int PIECES = 600;
  constexpr std::size_t PIECE = 3000;  // 4 x 600 x 3000 bytes: past several remappings
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&buffer, t] {
      const std::string piece(PIECE, static_cast<char>('a' + t));
      for (int i = 0; i < PIECES; ++i)
        buffer.append(piece);
    });
  }
  for (std::thread& t : threads)
    t.join();
  const std::string copy = buffer.copy();
  const std::string taken = buffer.take();
  EXPECT_TRUE(copy == taken);
  ASSERT_EQ(taken.size(), THREADS * PIECES * PIECE);
  std::vector<std::size_t> per_thread(THREADS, 0);
  for (std::size_t at = 0; at < taken.size(); at += PIECE) {
    const char owner = taken[at];
    ASSERT_TRUE(owner >= 'a' && owner < 'a' + THREADS) << "at " << at;
    ASSERT_EQ(std::count(taken.begin() + static_cast<std::ptrdiff_t>(at),
                         taken.begin() + static_cast<std::ptrdiff_t>(at + PIECE), owner),
              static_cast<std::ptrdiff_t>(PIECE))
        << "piece at " << at << " is torn";
    ++per_thread[static_cast<std::size_t>(owner - 'a')];
  }
  for (int t = 0; t < THREADS; ++t)
    EXPECT_EQ(per_thread[static_cast<std::size_t>(t)], std::size_t{PIECES}) << t;
  EXPECT_EQ(buffer.take(), "");
}

TEST(CaptureBufferTest, PartsAppendedTogetherFollowEarlierOutput) {
  CaptureBuffer buffer;
  const std::string large = pattern(2 * SMALL + 1);
  buffer.append("before\n");
  buffer.append_all({"head ", large, " tail\n"});
  buffer.append("after\n");
  std::string copied;
  ASSERT_TRUE(buffer.try_copy(copied));
  const std::string expected = "before\nhead " + large + " tail\nafter\n";
  EXPECT_TRUE(copied == expected);
  EXPECT_TRUE(buffer.take() == expected);
}

}  // namespace

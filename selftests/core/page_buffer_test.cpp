#include "runner/core/page_buffer.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/shared_pages.hpp"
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

// A large buffer kept to the end of the run gives back what it does not use, keeping the
// asked room; its bytes stay as they were, and it grows on from there.
TEST(PageBufferTest, ReleasedSpareKeepsTheBytesAndTheAskedRoom) {
  for (const std::size_t size : {std::size_t{10}, SMALL + 10, 5 * SMALL + 3}) {
    const std::string expected = pattern(size);
    PageBuffer buffer;
    buffer.append(expected);
    buffer.release_spare(100);
    EXPECT_TRUE(buffer.view() == expected) << size;
    if (size > SMALL) {  // a small one is an ordinary string
      EXPECT_GE(buffer.room_size(), 100u) << size;
      EXPECT_LT(buffer.room_size(), 100u + 4096u) << size;
    }
    buffer.append("note");
    buffer.append(pattern(SMALL, 1));
    EXPECT_TRUE(buffer.view() == expected + "note" + pattern(SMALL, 1)) << size;
  }
}

// The shared pages of a supervised run, lent to this process for one test.
class SharedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testrun::shared_pages::open()); }
  void TearDown() override { testrun::shared_pages::stop_lending(); }

  static std::string read(std::uint64_t offset, std::size_t size) {
    return testrun::shared_pages::read(offset, size);
  }
};

// A middling buffer is captured in a block of the shared pages from its start, where the
// other process reads exactly its bytes as they come; keeping it moves nothing, and it
// grows into a larger block, then into private pages past the blocks. A small one never
// takes shared pages.
TEST_F(SharedPagesTest, MiddlingBuffersAreCapturedInSharedBlocks) {
  PageBuffer small(PageBuffer::Pages::Shared);
  small.append(pattern(PageBuffer::SHARE_FROM));
  small.release_spare();
  EXPECT_FALSE(small.shared_offset());
  for (const std::size_t size :
       {PageBuffer::SHARE_FROM + 1, std::size_t{100 * 1024}, testrun::shared_pages::BLOCK_MAX}) {
    const std::string expected = pattern(size, 3);
    PageBuffer buffer(PageBuffer::Pages::Shared);
    for (std::size_t done = 0; done < size; done += 80)
      buffer.append(std::string_view(expected).substr(done, 80));
    ASSERT_TRUE(buffer.shared_offset()) << size;
    const std::uint64_t offset = *buffer.shared_offset();
    EXPECT_TRUE(read(offset, size) == expected) << size;
    buffer.release_spare(5000);
    EXPECT_EQ(buffer.shared_offset(), offset) << size;
    PageBuffer moved(std::move(buffer));
    EXPECT_EQ(moved.shared_offset(), offset) << size;
    moved.append(pattern(SMALL, 7));
    EXPECT_TRUE(moved.view() == expected + pattern(SMALL, 7)) << size;
    // Past the largest block: private pages, until kept.
    EXPECT_FALSE(moved.shared_offset()) << size;
  }
}

// A large buffer fills private pages and moves to the shared pages once kept, where the
// other process reads exactly its bytes, with room for a note after them; a kept one does
// not move again.
TEST_F(SharedPagesTest, KeptLargeBuffersMoveToTheSharedPages) {
  for (const std::size_t size : {SMALL + 1, std::size_t{9 * 1024 * 1024 + 3}}) {
    const std::string expected = pattern(size, 5);
    PageBuffer buffer(PageBuffer::Pages::Shared);
    for (std::size_t done = 0; done < size; done += 65537)
      buffer.append(std::string_view(expected).substr(done, 65537));
    EXPECT_FALSE(buffer.shared_offset()) << size;
    buffer.release_spare(5000);
    ASSERT_TRUE(buffer.shared_offset()) << size;
    const std::uint64_t offset = *buffer.shared_offset();
    EXPECT_TRUE(read(offset, size) == expected) << size;
    buffer.append(pattern(5000, 7));
    EXPECT_EQ(buffer.shared_offset(), offset) << size;
    EXPECT_TRUE(read(offset, size + 5000) == expected + pattern(5000, 7)) << size;
    // Moved, then kept again: still the same pages.
    PageBuffer moved(std::move(buffer));
    moved.release_spare();
    EXPECT_EQ(moved.shared_offset(), offset) << size;
    EXPECT_TRUE(moved.view() == expected + pattern(5000, 7)) << size;
  }
}

// A block a buffer lets go is the next one's of its size, unless the other process was told
// to read it: then its bytes stay.
TEST_F(SharedPagesTest, ReleasedBlocksAreLentAgainUnlessHandedOver) {
  const std::string expected = pattern(10000);
  std::uint64_t handed = 0;
  std::uint64_t dropped = 0;
  {
    PageBuffer kept(PageBuffer::Pages::Shared);
    kept.append(expected);
    kept.hand_over();
    handed = kept.shared_offset().value();
    PageBuffer released(PageBuffer::Pages::Shared);
    released.append(expected);
    dropped = released.shared_offset().value();
  }
  PageBuffer next(PageBuffer::Pages::Shared);
  next.append(pattern(12000, 9));
  EXPECT_EQ(next.shared_offset(), dropped);
  EXPECT_TRUE(read(handed, expected.size()) == expected);
  EXPECT_TRUE(read(dropped, 12000) == pattern(12000, 9));
}

// Pages a buffer lets go are given back, unless the other process was told to read them.
TEST_F(SharedPagesTest, ReleasedPagesGoBackUnlessHandedOver) {
  const std::string expected = pattern(3 * SMALL);
  std::uint64_t handed = 0;
  std::uint64_t dropped = 0;
  {
    PageBuffer kept(PageBuffer::Pages::Shared);
    kept.append(expected);
    kept.release_spare();
    kept.hand_over();
    handed = kept.shared_offset().value();
    PageBuffer released(PageBuffer::Pages::Shared);
    released.append(expected);
    released.release_spare();
    dropped = released.shared_offset().value();
  }
  EXPECT_TRUE(read(handed, expected.size()) == expected);
  EXPECT_TRUE(read(dropped, expected.size()) == std::string(expected.size(), '\0'));
}

// A child a test forks shares the pages with its parent: what it appends must not land in
// the parent's buffer, and letting its copy go must not free the parent's pages.
TEST_F(SharedPagesTest, ForkedChildWritesNeverReachTheParentsPages) {
  // A block, with room left after its bytes, and a large buffer moved to shared pages.
  for (const std::size_t size : {std::size_t{10000}, 2 * SMALL}) {
    const std::string expected = pattern(size);
    PageBuffer buffer(PageBuffer::Pages::Shared);
    buffer.append(expected);
    buffer.release_spare();
    const std::uint64_t offset = buffer.shared_offset().value();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      buffer.append(std::string(1000, 'c'));
      const bool own =
          !buffer.shared_offset() && buffer.view().substr(0, expected.size()) == expected;
      buffer.clear();
      PageBuffer fresh(PageBuffer::Pages::Shared);
      fresh.append(std::string(size, 'f'));
      fresh.release_spare();
      ::_exit(own && !fresh.shared_offset() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << size << " " << status;
    EXPECT_TRUE(read(offset, size + 1000) == expected + std::string(1000, '\0')) << size;
    EXPECT_TRUE(buffer.view() == expected) << size;
    // The parent's block is still its own: nobody else is lent it.
    PageBuffer other(PageBuffer::Pages::Shared);
    other.append(std::string(size, 'o'));
    other.release_spare();
    EXPECT_NE(other.shared_offset(), offset) << size;
  }
}

// Once lending stops (the supervisor's side), buffers take private pages.
TEST_F(SharedPagesTest, NothingIsLentAfterLendingStops) {
  testrun::shared_pages::stop_lending();
  PageBuffer buffer(PageBuffer::Pages::Shared);
  buffer.append(pattern(3 * SMALL));
  buffer.release_spare();
  EXPECT_FALSE(buffer.shared_offset());
}

// While pages are lent, only a test's captured output takes them, once kept: any other
// buffer, such as a check reading a program's output, and a copy of a captured one, stay
// private, grown by appends or filled by reads, moved or not, kept or not.
TEST_F(SharedPagesTest, OnlyCapturedOutputTakesSharedPages) {
  const std::string large = pattern(3 * SMALL + 11);
  PageBuffer appended;
  appended.append(large);
  PageBuffer read_into;
  for (std::size_t done = 0; done < large.size();) {
    char* at = read_into.room(65536);
    const std::size_t n = std::min<std::size_t>(read_into.room_size(), large.size() - done);
    std::copy_n(large.data() + done, n, at);
    read_into.commit(n);
    done += n;
  }
  PageBuffer moved(std::move(appended));
  moved.release_spare();
  read_into.release_spare();
  EXPECT_FALSE(moved.shared_offset());
  EXPECT_FALSE(read_into.shared_offset());
  EXPECT_TRUE(moved.view() == large);
  EXPECT_TRUE(read_into.view() == large);

  CaptureBuffer captured;
  captured.append(large);
  PageBuffer output = captured.take();
  EXPECT_FALSE(output.shared_offset());
  output.release_spare();
  ASSERT_TRUE(output.shared_offset());
  EXPECT_TRUE(read(*output.shared_offset(), large.size()) == large);
  const PageBuffer copy(output);
  EXPECT_FALSE(copy.shared_offset());
  // Moved on from the capture, it grows on in shared pages.
  PageBuffer grown(std::move(output));
  grown.append(pattern(8 * SMALL, 2));
  ASSERT_TRUE(grown.shared_offset());
  EXPECT_TRUE(read(*grown.shared_offset(), grown.size()) == large + pattern(8 * SMALL, 2));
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
  const std::string taken = buffer.take().str();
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

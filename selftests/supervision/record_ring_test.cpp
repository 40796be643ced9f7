#include "runner/supervision/record_ring.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "runner/supervision/wire_message.hpp"

namespace {

using testrun::RecordRing;
using testrun::RingPut;
using testrun::RingTake;

std::string frame_of(std::size_t body_size, char fill) {
  const auto size = static_cast<std::uint32_t>(body_size);
  std::string frame(sizeof size, '\0');
  std::memcpy(frame.data(), &size, sizeof size);
  return frame + std::string(body_size, fill);
}

const std::size_t MARKER = testrun::bare_frame(testrun::WireKind::InPipe).size();

struct RingSides {
  std::unique_ptr<RecordRing> ring = std::make_unique<RecordRing>();
  std::uint64_t put_at = 0;
  std::uint64_t take_at = 0;

  testrun::RingPut put(const std::string& frame, bool marker = false) {
    return testrun::ring_put(*ring, put_at, frame, marker);
  }
  RingTake take(std::string& body) {
    const RingTake took = testrun::ring_take(*ring, take_at, body);
    ring->taken.store(take_at);
    return took;
  }
};

// Frames of many sizes, through the ring many times over, so that frames and their
// lengths are cut by its end at every place: each comes out whole and in order.
TEST(RecordRing, FramesComeOutWholeAndInOrderAcrossItsEnd) {
  RingSides sides;
  std::size_t sent = 0;
  std::size_t received = 0;
  const std::size_t sizes[] = {1, 3, 7, 100, 4093, 20000, 65};
  for (int round = 0; round < 200; ++round) {
    for (const std::size_t size : sizes) {
      const std::string frame = frame_of(size, static_cast<char>('a' + sent % 26));
      ASSERT_EQ(sides.put(frame), RingPut::Put) << round << " " << size;
      ++sent;
      std::string body;
      ASSERT_EQ(sides.take(body), RingTake::Frame);
      EXPECT_EQ(body, frame.substr(sizeof(std::uint32_t))) << received;
      ++received;
    }
  }
  std::string body;
  EXPECT_EQ(sides.take(body), RingTake::Empty);
  EXPECT_GT(sides.put_at, 50 * RecordRing::BYTES);
}

// A frame goes in only with room left for a marker after it; a marker takes the last of
// the room; what is taken out makes room again.
TEST(RecordRing, FullRingKeepsRoomForAMarker) {
  RingSides sides;
  const std::size_t body = RecordRing::BYTES - sizeof(std::uint32_t) - MARKER;
  EXPECT_EQ(sides.put(frame_of(body + 1, 'x')), RingPut::Full);
  ASSERT_EQ(sides.put(frame_of(body, 'x')), RingPut::Put);
  EXPECT_EQ(sides.put(frame_of(1, 'y')), RingPut::Full);
  ASSERT_EQ(sides.put(std::string(testrun::bare_frame(testrun::WireKind::InPipe)), true),
            RingPut::Put);
  EXPECT_EQ(sides.put(std::string(testrun::bare_frame(testrun::WireKind::InPipe)), true),
            RingPut::Full);
  std::string taken;
  ASSERT_EQ(sides.take(taken), RingTake::Frame);
  EXPECT_EQ(taken.size(), body);
  EXPECT_EQ(sides.put(frame_of(1000, 'z')), RingPut::Put);
  ASSERT_EQ(sides.take(taken), RingTake::Frame);
  EXPECT_TRUE(testrun::is_bare(taken, testrun::WireKind::InPipe));
  ASSERT_EQ(sides.take(taken), RingTake::Frame);
  EXPECT_EQ(taken, std::string(1000, 'z'));
}

// What a test can write into the ring: each side's count is its own, and what the other
// side's says is checked before it is used.
TEST(RecordRing, CountsAndFramesThatCannotBeTrueAreForged) {
  struct Case {
    const char* what;
    std::uint64_t taken;    // the supervisor's own count
    std::uint64_t written;  // what the ring says was put in
    std::uint32_t length;   // the length of the frame at `taken`
  };
  const Case cases[] = {
      {"written behind what was taken", 6, 5, 1},
      {"written past the ring", 0, RecordRing::BYTES + 100, 1},
      {"less than a length", 0, 2, 1},
      {"a frame past what was written", 0, 10, 7},
      {"an empty frame", 0, 4, 0},
  };
  for (const Case& c : cases) {
    RingSides sides;
    std::memcpy(sides.ring->bytes + c.taken, &c.length, sizeof c.length);
    sides.take_at = c.taken;
    sides.ring->written.store(c.written);
    std::string body;
    EXPECT_EQ(sides.take(body), RingTake::Forged) << c.what;
    EXPECT_EQ(sides.take_at, c.taken) << c.what;
  }
  // The supervisor's count ahead of what was put, or a whole ring and more behind it:
  // nothing more goes in.
  struct PutCase {
    std::uint64_t put;
    std::uint64_t taken;
  };
  for (const PutCase c : {PutCase{0, 10}, PutCase{RecordRing::BYTES + 10, 0}}) {
    RingSides sides;
    sides.put_at = c.put;
    sides.ring->taken.store(c.taken);
    EXPECT_EQ(sides.put(frame_of(1, 'x')), RingPut::Forged) << c.put << " " << c.taken;
    EXPECT_EQ(sides.put_at, c.put);
  }
}

}  // namespace

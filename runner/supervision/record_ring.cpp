/*
 * Passes length-prefixed frames through a fixed byte array between one writer and one reader.
 * Positions are running byte counts, reduced modulo BYTES only when bytes are copied, so a
 * difference of two counts is the amount held. The writer publishes its count after copying; the
 * reader checks that count before copying out. Storing the reader's new count in taken is left to
 * ring_take's caller.
 */
#include "runner/supervision/record_ring.hpp"

#include <algorithm>
#include <cstring>

#include "runner/supervision/wire_message.hpp"

namespace testrun {
namespace {

void copy_in(RecordRing& ring, std::uint64_t at, std::string_view bytes) {
  const std::size_t start = static_cast<std::size_t>(at % RecordRing::BYTES);
  // Ten bytes at count 65530 go as 6 at the array's end and 4 at its front; without a wrap the
  // second copy has size zero.
  const std::size_t first = std::min(bytes.size(), RecordRing::BYTES - start);
  std::memcpy(ring.bytes + start, bytes.data(), first);
  std::memcpy(ring.bytes, bytes.data() + first, bytes.size() - first);
}

void copy_out(const RecordRing& ring, std::uint64_t at, char* to, std::size_t size) {
  const std::size_t start = static_cast<std::size_t>(at % RecordRing::BYTES);
  const std::size_t first = std::min(size, RecordRing::BYTES - start);
  std::memcpy(to, ring.bytes + start, first);
  std::memcpy(to + first, ring.bytes, size - first);
}

}  // namespace

std::optional<std::uint64_t> ring_held(const RecordRing& ring, std::uint64_t at) {
  const std::uint64_t taken = ring.taken.load(std::memory_order_acquire);
  if (taken > at || at - taken > RecordRing::BYTES)
    return std::nullopt;
  return at - taken;
}

RingPut ring_put(RecordRing& ring, std::uint64_t& at, std::string_view frame, bool is_marker) {
  const std::optional<std::uint64_t> held = ring_held(ring, at);
  if (!held)
    return RingPut::Forged;
  const std::uint64_t room = RecordRing::BYTES - *held;
  const std::size_t marker_room = is_marker ? 0 : bare_frame(WireKind::InPipe).size();
  // The first test keeps the subtraction in the second from wrapping. The reserve means a later
  // frame that does not fit can still be announced by a marker.
  if (frame.size() > room || room - frame.size() < marker_room)
    return RingPut::Full;
  copy_in(ring, at, frame);
  at += frame.size();
  // Sequentially consistent with the supervisor's going to sleep (the test process then
  // looks at reader_asleep): one of the two sides sees the other's store.
  ring.written.store(at, std::memory_order_seq_cst);
  return RingPut::Put;
}

RingTake ring_take(const RecordRing& ring, std::uint64_t& at, std::string& body) {
  const std::uint64_t written = ring.written.load(std::memory_order_acquire);
  if (written == at)
    return RingTake::Empty;
  // The order matters: with written below at, the unsigned difference would be huge.
  if (written < at || written - at > RecordRing::BYTES)
    return RingTake::Forged;
  const std::uint64_t held = written - at;
  std::uint32_t size = 0;
  if (held < WIRE_LENGTH_SIZE)
    return RingTake::Forged;
  // The length is copied out once, so the check and the body's copy use the same value even if the
  // shared bytes change meanwhile.
  copy_out(ring, at, reinterpret_cast<char*>(&size), sizeof size);
  // The test process makes a frame visible only once all of it is in.
  if (size == 0 || size > held - WIRE_LENGTH_SIZE)
    return RingTake::Forged;
  body.resize(size);
  copy_out(ring, at + WIRE_LENGTH_SIZE, body.data(), size);
  // Moves only on success; an Empty or Forged result leaves the caller's count where it was.
  at += WIRE_LENGTH_SIZE + size;
  return RingTake::Frame;
}

}  // namespace testrun

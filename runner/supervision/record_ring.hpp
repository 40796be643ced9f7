#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// The ring in the memory a supervised run's two processes share that carries the test
// process's records to the supervisor: a record costs the test process a copy where a
// write to the pipe cost it a system call, and the supervisor's reading of it, each time.
// Whole frames (wire_message.hpp) follow one another. One that does not fit goes by the
// pipe, a marker frame in the ring standing in its place, so that the supervisor still
// takes every record in the order it was sent. The pipe also carries the wake-up frame,
// sent only while the supervisor sleeps on it.
struct RecordRing {
  static constexpr std::size_t BYTES = 64 * 1024;

  // Bytes ever put in by the test process, and taken out by the supervisor: each side
  // writes its own and keeps its own count, so a test that writes here breaks the link at
  // worst (the supervisor checks what it reads).
  std::atomic<std::uint64_t> written{0};
  std::atomic<std::uint64_t> taken{0};
  // Set by the supervisor while it waits on the pipe: the next record must wake it.
  std::atomic<std::uint32_t> reader_asleep{0};
  // Set by the test process when it woke the supervisor because the ring is filling up (the
  // supervisor reads in batches, pausing between them): no second wake-up until it took.
  std::atomic<std::uint32_t> reader_called{0};
  // Set by the supervisor once it reads no more (the link broke): records go by the pipe.
  std::atomic<std::uint32_t> closed{0};
  char bytes[BYTES];
};

// Bytes put in up to `at` (the test process's own count) that the supervisor has not
// taken yet; empty when what it says it took cannot be true (a test wrote it).
std::optional<std::uint64_t> ring_held(const RecordRing& ring, std::uint64_t at);

enum class RingPut { Put, Full, Forged };
// The test process's side. Puts `frame` whole at `at`, which it moves on. Full: it does
// not fit with room left for a marker after it (a marker itself needs only its own room).
// Forged: ring_held has no answer.
RingPut ring_put(RecordRing& ring, std::uint64_t& at, std::string_view frame, bool is_marker);

enum class RingTake { Empty, Frame, Forged };
// The supervisor's side. Takes the next frame's body (its kind byte first) from `at` (this
// side's own count of bytes taken), which it moves on. Forged: what the ring holds is
// nothing the test process put there (a count past the ring, a frame cut short).
RingTake ring_take(const RecordRing& ring, std::uint64_t& at, std::string& body);

}  // namespace testrun

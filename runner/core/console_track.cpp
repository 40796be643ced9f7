#include "runner/core/console_track.hpp"

#include <chrono>
#include <thread>

namespace testrun {
namespace {

ConsoleTrack* g_track = nullptr;
bool g_atomic_pieces = false;
// A plain value (no thread-local of the frame has a destructor).
thread_local bool t_ends_process = false;
thread_local bool t_writing = false;

// A write with room to go takes microseconds, even on a loaded machine under a sanitizer;
// one blocked this long waits for a reader that stopped reading.
constexpr long HOLD_WAIT_NS = 200'000'000;
constexpr long HOLD_STEP_NS = 100'000;

// Only a tracked run (supervised, POSIX) ever sleeps here, where this is a bare
// nanosleep, which a signal handler may call.
void sleep_ns(long ns) {
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

}  // namespace

void track_console(ConsoleTrack* track, bool atomic_pieces) {
  g_track = track;
  g_atomic_pieces = atomic_pieces;
}

ConsoleTrack* console_track() {
  return g_track;
}

bool console_track_atomic_pieces() {
  return g_atomic_pieces;
}

// Sequentially consistent with hold_console_for_end: either the writer sees the end, or
// the ending thread sees the write.
void begin_console_write() {
  ConsoleTrack* track = g_track;
  if (track == nullptr)
    return;
  track->in_write.fetch_add(1, std::memory_order_seq_cst);
  if (!t_ends_process && track->ending.load(std::memory_order_seq_cst) != 0) {
    track->in_write.fetch_sub(1, std::memory_order_seq_cst);
    for (;;)
      sleep_ns(HOLD_WAIT_NS);  // the process is ending; this thread ends with it
  }
  t_writing = true;
}

void end_console_write() {
  if (ConsoleTrack* track = g_track; track != nullptr) {
    t_writing = false;
    track->in_write.fetch_sub(1, std::memory_order_seq_cst);
  }
}

ConsoleWritten console_written(const ConsoleTrack& track) {
  ConsoleWritten written{track.bytes.load(std::memory_order_acquire),
                         static_cast<char>(track.last_byte.load(std::memory_order_relaxed))};
  const std::uint32_t size = track.pending_size.load(std::memory_order_acquire);
  if (size > 0 && size <= ATOMIC_CONSOLE_WRITE &&
      track.pending_at.load(std::memory_order_relaxed) == written.bytes) {
    written.bytes += size;
    written.last = static_cast<char>(track.pending_last.load(std::memory_order_relaxed));
  }
  return written;
}

void hold_console_for_end() {
  ConsoleTrack* track = g_track;
  if (track == nullptr)
    return;
  t_ends_process = true;
  track->ending.store(1, std::memory_order_seq_cst);
  // The ending thread's own write (a fault inside it) never finishes.
  const std::uint32_t own = t_writing ? 1 : 0;
  for (long waited = 0;
       track->in_write.load(std::memory_order_seq_cst) > own && waited < HOLD_WAIT_NS;
       waited += HOLD_STEP_NS)
    sleep_ns(HOLD_STEP_NS);
}

}  // namespace testrun

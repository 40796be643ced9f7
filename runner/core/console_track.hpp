#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace testrun {

// What has gone to standard output, counted where another process can read it: a
// supervising process that finishes the report after this one died must know whether
// the last line was left open, and how much of a report event was cut off.
struct ConsoleTrack {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint8_t> last_byte{'\n'};
  // Writes begun and not yet counted. A thread inside the system write when another
  // thread ends the process finishes the write but never counts it, and the reader would
  // then be given those bytes twice.
  std::atomic<std::uint32_t> in_write{0};
  // Set by the thread that ends the process: other threads begin no more writes.
  std::atomic<std::uint32_t> ending{0};
  // A write under way that cannot wait (a pipe with room): it began when `bytes` was
  // `pending_at`, and if the process dies in it the kernel still finishes it, so a count
  // still at `pending_at` is short by `pending_size`, ending in `pending_last`.
  std::atomic<std::uint64_t> pending_at{0};
  std::atomic<std::uint32_t> pending_size{0};
  std::atomic<std::uint8_t> pending_last{0};
};

// What went to standard output as another process reads it once this one is gone:
// the bytes counted and the last of them, with a write under way that could not wait
// taken as written.
struct ConsoleWritten {
  std::uint64_t bytes;
  char last;
};
ConsoleWritten console_written(const ConsoleTrack& track);

// The most a write to a pipe may hold for the system to write it whole or not at all
// (PIPE_BUF on Linux).
constexpr std::size_t ATOMIC_CONSOLE_WRITE = 4096;

// From now on every write_fd_all to standard output is counted in `track`. With
// `atomic_pieces` (standard output is a pipe or socket) it writes at most
// ATOMIC_CONSOLE_WRITE bytes at a time, so that the count is exact even when the process
// dies inside a write.
void track_console(ConsoleTrack* track, bool atomic_pieces);

// Used by write_fd_all.
ConsoleTrack* console_track();
bool console_track_atomic_pieces();
inline void note_console_write(std::string_view written) {
  if (ConsoleTrack* track = console_track(); track != nullptr && !written.empty()) {
    track->last_byte.store(static_cast<std::uint8_t>(written.back()), std::memory_order_relaxed);
    track->bytes.fetch_add(written.size(), std::memory_order_release);
  }
}
// Around each tracked write: begin_console_write waits for the process's end instead when
// another thread is ending it (the thread ending it writes on).
void begin_console_write();
void end_console_write();

// Called by the thread that is about to end the process (an exit, a fatal signal's
// handler): no other thread begins a tracked write from now on, and one inside a write
// is given a short while to count it (a write blocked on a reader that stopped reading
// writes nothing, and is not waited for). Async-signal-safe.
void hold_console_for_end();

}  // namespace testrun

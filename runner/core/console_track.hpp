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
};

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

}  // namespace testrun

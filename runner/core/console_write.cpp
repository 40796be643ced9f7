#include "runner/core/console_write.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "runner/core/console_track.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/core/write_fd_once.hpp"

namespace testrun {

int write_fd_all(int fd, std::string_view bytes) {
  // What a child that a test forked writes is not the test process's report.
  const bool tracked = fd == 1 && console_track() != nullptr && in_owning_process();
  const std::size_t piece_limit =
      tracked && console_track_atomic_pieces() ? ATOMIC_CONSOLE_WRITE : bytes.size();
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), piece_limit);
    ConsoleTrack* track = tracked ? console_track() : nullptr;
    if (track != nullptr) {
      begin_console_write();
      // A piece that cannot wait is finished by the kernel even when the process dies in
      // it: the supervisor then counts it from these.
      if (console_track_atomic_pieces() && write_fits_now(fd, piece)) {
        track->pending_at.store(track->bytes.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
        track->pending_last.store(static_cast<std::uint8_t>(bytes[piece - 1]),
                                  std::memory_order_relaxed);
        track->pending_size.store(static_cast<std::uint32_t>(piece), std::memory_order_release);
      }
    }
    const std::ptrdiff_t n = write_fd_once(fd, bytes.substr(0, piece));
    if (track != nullptr) {
      if (n > 0)
        note_console_write(bytes.substr(0, static_cast<std::size_t>(n)));
      track->pending_size.store(0, std::memory_order_release);
      end_console_write();
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    // Only a zero-length write may write nothing; retrying would never end.
    if (n == 0)
      return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace testrun

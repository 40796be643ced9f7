#include "runner/core/console_write.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runner/core/console_track.hpp"
#include "runner/core/owning_process.hpp"

namespace testrun {

int write_fd_all(int fd, std::string_view bytes) {
  // What a child that a test forked writes is not the test process's report.
  const bool tracked =
      fd == STDOUT_FILENO && console_track() != nullptr && in_owning_process();
  const std::size_t piece_limit =
      tracked && console_track_atomic_pieces() ? std::size_t{PIPE_BUF} : bytes.size();
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), piece_limit);
    const ssize_t n = ::write(fd, bytes.data(), piece);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    // Only a zero-length write may write nothing; retrying would never end.
    if (n == 0)
      return EIO;
    if (tracked)
      note_console_write(bytes.substr(0, static_cast<std::size_t>(n)));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace testrun

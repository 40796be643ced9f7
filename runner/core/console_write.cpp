#include "runner/core/console_write.hpp"

#include <cerrno>
#include <cstddef>

#include "runner/core/write_fd_once.hpp"

namespace testrun {

int write_fd_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::ptrdiff_t n = write_fd_once(fd, bytes);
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

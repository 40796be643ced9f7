#include "runner/core/console_write.hpp"

#include <unistd.h>

#include <cerrno>

namespace testrun {

int write_fd_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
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

#include "runner/core/console_write.hpp"

#include <io.h>

#include <algorithm>
#include <cerrno>

namespace testrun {

int write_fd_all(int fd, std::string_view bytes) {
  // The C runtime takes an unsigned int count; larger writes go in pieces.
  constexpr std::size_t LARGEST_WRITE = 1u << 30;
  while (!bytes.empty()) {
    const auto piece = static_cast<unsigned>(std::min(bytes.size(), LARGEST_WRITE));
    const int n = ::_write(fd, bytes.data(), piece);
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace testrun

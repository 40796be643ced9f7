#include "runner/core/byte_sink.hpp"

#include <unistd.h>

#include <cerrno>

#include "runner/core/io_error.hpp"

namespace testrun {

void FdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw io_error_from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace testrun

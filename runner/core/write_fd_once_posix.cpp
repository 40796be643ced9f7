#include "runner/core/write_fd_once.hpp"

#include <unistd.h>

namespace testrun {

std::ptrdiff_t write_fd_once(int fd, std::string_view bytes) {
  return ::write(fd, bytes.data(), bytes.size());
}

}  // namespace testrun

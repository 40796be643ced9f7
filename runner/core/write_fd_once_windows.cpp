#include "runner/core/write_fd_once.hpp"

#include <io.h>

#include <algorithm>

namespace testrun {

bool write_fits_now(int, std::size_t) {
  return false;
}

std::ptrdiff_t write_fd_once(int fd, std::string_view bytes) {
  // The C runtime takes an unsigned int count; larger writes go in pieces.
  constexpr std::size_t LARGEST_WRITE = 1u << 30;
  return ::_write(fd, bytes.data(), static_cast<unsigned>(std::min(bytes.size(), LARGEST_WRITE)));
}

}  // namespace testrun

#include "runner/core/write_fd_once.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace testrun {

std::ptrdiff_t write_fd_once(int fd, std::string_view bytes) {
  return ::write(fd, bytes.data(), bytes.size());
}

bool write_fits_now(int fd, std::size_t size) {
#ifdef F_GETPIPE_SZ
  // A pipe's capacity, looked up once: 0 when `fd` is no pipe (or says nothing).
  static std::atomic<long> capacity{-1};
  long known = capacity.load(std::memory_order_relaxed);
  if (known < 0) {
    struct stat st {};
    known = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) ? ::fcntl(fd, F_GETPIPE_SZ) : 0;
    known = known > 0 ? known : 0;
    capacity.store(known, std::memory_order_relaxed);
  }
  int queued = 0;
  if (known == 0 || ::ioctl(fd, FIONREAD, &queued) != 0 || queued < 0)
    return false;
  // Data fills whole pages but for the one being read and the one being written, and a
  // write may take two more.
  constexpr long PAGE_MARGIN = 4 * 4096;
  return known - queued >= static_cast<long>(size) + PAGE_MARGIN;
#else
  (void)fd;
  (void)size;
  return false;
#endif
}

}  // namespace testrun

#include "runner/supervision/shared_outputs.hpp"

#include <fcntl.h>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runner/core/shared_pages.hpp"
#include "runner/core/temporary_directory.hpp"

namespace testrun {

std::unique_ptr<SharedOutputs> SharedOutputs::open(std::atomic<std::uint64_t>& end) {
#ifdef __linux__
  // In memory, as the shared pages are: a file on a disk's file system made every kept
  // output pay for that file system's block bookkeeping, and the bytes stayed in memory
  // anyway while the run lasted.
  const int in_memory = ::memfd_create("testrun-kept-outputs", MFD_CLOEXEC);
  if (in_memory >= 0)
    return std::unique_ptr<SharedOutputs>(new SharedOutputs(in_memory, end));
#endif
  const std::string dir = temporary_directory(process_settings());
  for (const char* candidate : {dir.c_str(), "/tmp"}) {
    const int fd = ::open(candidate, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
      return std::unique_ptr<SharedOutputs>(new SharedOutputs(fd, end));
  }
  return nullptr;
}

SharedOutputs::~SharedOutputs() {
  ::close(fd_);
}

std::optional<OutputPlace> SharedOutputs::keep(std::string_view bytes) {
  const OutputPlace place{end_.fetch_add(bytes.size(), std::memory_order_relaxed), bytes.size()};
  std::uint64_t at = place.offset;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return std::nullopt;  // a full file system, say: the place stays unused
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return place;
}

std::optional<OutputPlace> SharedOutputs::keep(const PageBuffer& output) {
  if (const std::optional<std::uint64_t> offset = output.shared_offset()) {
    output.hand_over();
    return OutputPlace{*offset, output.size(), true};
  }
  return keep(output.view());
}

std::string SharedOutputs::read(const OutputPlace& place) const {
  if (place.in_pages)
    return shared_pages::read(place.offset, place.size);
  return shared_pages::read_range(fd_, place.offset, place.size);
}

}  // namespace testrun

#pragma once

#include <cstddef>
#include <string_view>

namespace testrun {

// One write of the start of `bytes` to a file descriptor, as large as the system takes in
// one call. Returns the number of bytes written, or -1 with errno set. write_fd_all
// (console_write.hpp) retries around it.
std::ptrdiff_t write_fd_once(int fd, std::string_view bytes);

// Whether a write of `size` bytes (at most a pipe's atomic write) to `fd` would go in
// whole without waiting, as far as the system tells now: `fd` is a pipe with that much
// room and a margin for how its pages are shared out. False when it cannot tell.
bool write_fits_now(int fd, std::size_t size);

}  // namespace testrun

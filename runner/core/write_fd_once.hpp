#pragma once

#include <cstddef>
#include <string_view>

namespace testrun {

// One write of the start of `bytes` to a file descriptor, as large as the system takes in
// one call. Returns the number of bytes written, or -1 with errno set. write_fd_all
// (console_write.hpp) retries around it.
std::ptrdiff_t write_fd_once(int fd, std::string_view bytes);

}  // namespace testrun

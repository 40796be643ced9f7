#pragma once

#include <string_view>

namespace testrun {

// Writes all bytes to a file descriptor, retrying short writes and interruptions. Returns
// 0, or the error number of the write that failed (EIO when a write makes no progress).
// Callers with nowhere left to report an error ignore the result.
int write_fd_all(int fd, std::string_view bytes);

}  // namespace testrun

#pragma once

#include <string_view>

namespace testrun {

// Writes all bytes to a file descriptor, retrying short writes and interruptions; gives up
// silently on any other error (used where there is nowhere left to report one).
void write_fd_all(int fd, std::string_view bytes);

}  // namespace testrun

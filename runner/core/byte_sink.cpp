/*
 * Turns the error number that write_fd_all returns into a thrown IoError that names no path.
 */
#include "runner/core/byte_sink.hpp"

#include "runner/core/console_write.hpp"
#include "runner/core/io_error.hpp"

namespace testrun {

void FdSink::write(std::string_view bytes) {
  if (const int error = write_fd_all(fd_, bytes); error != 0)
    throw io_error_from_errno(error);
}

}  // namespace testrun

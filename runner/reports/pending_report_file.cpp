/*
 * Sends the buffered report bytes to the open descriptor, emptying the buffer only after the write
 * succeeds.
 */
#include "runner/reports/pending_report_file.hpp"

#include "runner/core/console_write.hpp"
#include "runner/core/io_error.hpp"

namespace testrun {

void PendingReportFile::write_buffer() {
  if (const int error = write_fd_all(descriptor(), buffer_); error != 0)
    throw io_error_from_errno(error, path_);
  buffer_.clear();
}

}  // namespace testrun

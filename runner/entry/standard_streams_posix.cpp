#include "runner/entry/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace testrun {
namespace {

// A standard descriptor that the process was started without is taken by /dev/null, read
// only, before anything else is opened: otherwise the first file the frame opens (the log
// file, a pipe) would become standard output and the report would go there. Writes to a
// read-only descriptor fail as writes to a closed one do, so a closed standard output
// still ends in the I/O error report.
void occupy_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

}  // namespace

void prepare_standard_streams() {
  occupy_closed_standard_descriptors();
  // A closed standard output must surface as a write error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // An ignored SIGCHLD is inherited across exec and makes the system reap children
  // itself: every wait for a sibling would fail with "No child processes".
  std::signal(SIGCHLD, SIG_DFL);
}

}  // namespace testrun

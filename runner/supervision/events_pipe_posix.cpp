/*
 * Reads, unblocks and closes the pipe through plain descriptor calls.
 */
#include "runner/supervision/events_pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace testrun {

std::ptrdiff_t read_events(int fd, char* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

// Keeps the other status flags; an empty pipe with a writer left then reads as -1.
void stop_waiting_on_events(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void close_events(int fd) {
  ::close(fd);
}

}  // namespace testrun

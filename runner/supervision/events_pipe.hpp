#pragma once

#include <cstddef>

namespace testrun {

// The supervisor's read end of the pipe the test process sends records by (the ring's
// overflow and its wake-ups).

// Reads what the pipe holds, at most `size` bytes: the count read, 0 at the pipe's end,
// -1 on an error or when nothing is there and the read must not wait. On POSIX a read
// waits for something unless stop_waiting_on_events was called; on Windows it never
// waits.
std::ptrdiff_t read_events(int fd, char* buffer, std::size_t size);
// From now on a read of `fd` returns at once.
void stop_waiting_on_events(int fd);
void close_events(int fd);

}  // namespace testrun

#include "runner/supervision/events_pipe.hpp"

#include <io.h>
#include <windows.h>

namespace testrun {

// An anonymous pipe has no non-blocking mode and cannot be waited on: the supervisor
// looks at it every few milliseconds (process_waiting_windows.cpp), so a read never
// waits: it takes what is there.
std::ptrdiff_t read_events(int fd, char* buffer, std::size_t size) {
  const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD available = 0;
  if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0)
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  if (available == 0)
    return -1;
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(size < available ? size : available);
  if (ReadFile(pipe, buffer, wanted, &got, nullptr) == 0)
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return static_cast<std::ptrdiff_t>(got);
}

void stop_waiting_on_events(int) {}

void close_events(int fd) {
  ::_close(fd);
}

}  // namespace testrun

#include "runner/supervision/events_pipe.hpp"

#include <io.h>
#include <windows.h>

#include <mutex>
#include <set>

namespace testrun {
namespace {

// An anonymous pipe has no non-blocking mode: reads that must not wait look first. The
// supervisor's one thread reads; the set is for the pipes it stopped waiting on.
std::set<int>& not_waiting() {
  static std::set<int> fds;
  return fds;
}

}  // namespace

std::ptrdiff_t read_events(int fd, char* buffer, std::size_t size) {
  const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD available = 0;
  if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0)
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  if (available == 0 && not_waiting().count(fd) != 0)
    return -1;
  DWORD got = 0;
  const DWORD wanted = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
  if (ReadFile(pipe, buffer, wanted, &got, nullptr) == 0)
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return static_cast<std::ptrdiff_t>(got);
}

void stop_waiting_on_events(int fd) {
  not_waiting().insert(fd);
}

void close_events(int fd) {
  not_waiting().erase(fd);
  ::_close(fd);
}

}  // namespace testrun

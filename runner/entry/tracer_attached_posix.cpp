#include "runner/entry/tracer_attached.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace testrun {

// Linux names the tracer in /proc/self/status ("TracerPid:\t0" when there is none); other
// systems have no such file and count as untraced.
bool tracer_attached() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char buffer[4096];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
    if (got <= 0)
      break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const std::string_view status(buffer, size);
  constexpr std::string_view KEY = "\nTracerPid:";
  const std::size_t at = status.find(KEY);
  if (at == std::string_view::npos)
    return false;
  std::size_t i = at + KEY.size();
  while (i < status.size() && (status[i] == ' ' || status[i] == '\t'))
    ++i;
  return i < status.size() && status[i] >= '1' && status[i] <= '9';
}

}  // namespace testrun

#include "runner/execution/stdio_dispatch.hpp"

#include <cstdarg>

namespace testrun {

// The C runtime's stdout and stderr are entries of its own stream table, not assignable
// globals, and a stream cannot be given a write function of its own. Instead every
// executable that links the frame has its calls of the standard stdio writers bound to
// the functions of stdio_writers.cpp and the one below (the linker's --wrap, see
// runner/CMakeLists.txt): a write to stdout or stderr goes to the dispatch while it is
// routed, every other write to the C runtime.
SavedStdio route_stdio(StdioWrite write) {
  std::fflush(stdout);
  std::fflush(stderr);
  stdio_writers::set_routed_write(write);
  return {};
}

void restore_stdio(const SavedStdio&) {
  stdio_writers::set_routed_write(nullptr);
}

}  // namespace testrun

using testrun::stdio_writers::dispatch_formatted;
using testrun::stdio_writers::routed_fd;

extern "C" {

int __real___mingw_vfprintf(FILE* file, const char* format, va_list args);

// mingw's printf and fprintf format through this one.
int __wrap___mingw_vfprintf(FILE* file, const char* format, va_list args) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real___mingw_vfprintf(file, format, args);
  return dispatch_formatted(fd, format, args);
}

}  // extern "C"

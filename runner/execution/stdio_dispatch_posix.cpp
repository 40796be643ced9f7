#include "runner/execution/stdio_dispatch.hpp"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>

namespace testrun {
namespace {

ssize_t cookie_write(void* cookie, const char* buf, size_t size) {
  stdio_writers::routed_write(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)),
                              std::string_view(buf, size));
  return static_cast<ssize_t>(size);
}

FILE* open_dispatch_file(int fd) {
  cookie_io_functions_t functions{};
  functions.write = cookie_write;
  FILE* file = fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w", functions);
  if (file != nullptr)
    std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace

// The replaced streams below take every write, but a stream has one lock, which all
// workers would wait on in turn. So every executable that links the frame also has its
// calls of the common stdio writers bound to the functions at the end of this file (the
// linker's --wrap, see runner/CMakeLists.txt): a write to stdout or stderr goes straight
// to the dispatch, on the calling thread, into that thread's own capture (the writers
// every system has are in stdio_writers.cpp, the printf family of this C library at the
// end of this file). Writers outside that list still reach the dispatch through the
// streams.
SavedStdio route_stdio(StdioWrite write) {
  stdio_writers::set_routed_write(write);
  SavedStdio saved;
  // stdio keeps its streams in assignable globals; unbuffered replacements make every
  // printf dispatch on the thread that calls it.
  if (FILE* out = open_dispatch_file(STDOUT_FILENO)) {
    saved.stdout_file = stdout;
    stdout = out;
  }
  if (FILE* err = open_dispatch_file(STDERR_FILENO)) {
    saved.stderr_file = stderr;
    stderr = err;
  }
  return saved;
}

void restore_stdio(const SavedStdio& saved) {
  if (saved.stdout_file != nullptr) {
    FILE* replacement = stdout;
    stdout = saved.stdout_file;
    std::fclose(replacement);
  }
  if (saved.stderr_file != nullptr) {
    FILE* replacement = stderr;
    stderr = saved.stderr_file;
    std::fclose(replacement);
  }
  stdio_writers::set_routed_write(nullptr);  // the bound writers go to the C library again
}

}  // namespace testrun

using testrun::stdio_writers::dispatch_formatted;
using testrun::stdio_writers::routed_fd;

extern "C" {

int __real___vfprintf_chk(FILE* file, int flag, const char* format, va_list args);

int __wrap_vprintf(const char* format, va_list args) {
  return __wrap_vfprintf(stdout, format, args);
}

int __wrap_fprintf(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = __wrap_vfprintf(file, format, args);
  va_end(args);
  return result;
}

int __wrap_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = __wrap_vfprintf(stdout, format, args);
  va_end(args);
  return result;
}

// The checked variants that _FORTIFY_SOURCE substitutes.
int __wrap___vfprintf_chk(FILE* file, int flag, const char* format, va_list args) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real___vfprintf_chk(file, flag, format, args);
  return dispatch_formatted(fd, format, args);
}

int __wrap___vprintf_chk(int flag, const char* format, va_list args) {
  return __wrap___vfprintf_chk(stdout, flag, format, args);
}

int __wrap___fprintf_chk(FILE* file, int flag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = __wrap___vfprintf_chk(file, flag, format, args);
  va_end(args);
  return result;
}

int __wrap___printf_chk(int flag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = __wrap___vfprintf_chk(stdout, flag, format, args);
  va_end(args);
  return result;
}

}  // extern "C"

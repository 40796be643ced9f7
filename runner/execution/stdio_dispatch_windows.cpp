#include "runner/execution/stdio_dispatch.hpp"

#include <cstdarg>
#include <string>

namespace testrun {
namespace {

// Set while the dispatch is routed; read by the writers below on every call.
StdioWrite g_write = nullptr;

int routed_fd(FILE* file) {
  if (g_write == nullptr)
    return -1;
  if (file == stdout)
    return 1;
  if (file == stderr)
    return 2;
  return -1;
}

int dispatch_formatted(int fd, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size < 0)
    return size;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.pop_back();
  g_write(fd, text);
  return size;
}

}  // namespace

// The C runtime's stdout and stderr are entries of its own stream table, not assignable
// globals, and a stream cannot be given a write function of its own. Instead every
// executable that links the frame has its calls of the standard stdio writers bound to
// the functions below (the linker's --wrap, see runner/CMakeLists.txt): a write to stdout
// or stderr goes to the dispatch while it is routed, every other write to the C runtime.
SavedStdio route_stdio(StdioWrite write) {
  std::fflush(stdout);
  std::fflush(stderr);
  g_write = write;
  return {};
}

void restore_stdio(const SavedStdio&) {
  g_write = nullptr;
}

}  // namespace testrun

using testrun::dispatch_formatted;
using testrun::g_write;
using testrun::routed_fd;

extern "C" {

std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, FILE* file);
int __real_fputs(const char* text, FILE* file);
int __real_puts(const char* text);
int __real_fputc(int c, FILE* file);
int __real_putc(int c, FILE* file);
int __real_putchar(int c);
int __real___mingw_vfprintf(FILE* file, const char* format, va_list args);
int __real_vfprintf(FILE* file, const char* format, va_list args);

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, FILE* file) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_fwrite(data, size, count, file);
  g_write(fd, std::string_view(static_cast<const char*>(data), size * count));
  return count;
}

int __wrap_fputs(const char* text, FILE* file) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_fputs(text, file);
  g_write(fd, text);
  return 0;
}

int __wrap_puts(const char* text) {
  if (routed_fd(stdout) < 0)
    return __real_puts(text);
  g_write(1, text);
  g_write(1, "\n");
  return 0;
}

int __wrap_fputc(int c, FILE* file) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_fputc(c, file);
  const char byte = static_cast<char>(c);
  g_write(fd, std::string_view(&byte, 1));
  return static_cast<unsigned char>(byte);
}

int __wrap_putc(int c, FILE* file) {
  if (routed_fd(file) < 0)
    return __real_putc(c, file);
  return __wrap_fputc(c, file);
}

int __wrap_putchar(int c) {
  if (routed_fd(stdout) < 0)
    return __real_putchar(c);
  return __wrap_fputc(c, stdout);
}

int __wrap___mingw_vfprintf(FILE* file, const char* format, va_list args) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real___mingw_vfprintf(file, format, args);
  return dispatch_formatted(fd, format, args);
}

int __wrap_vfprintf(FILE* file, const char* format, va_list args) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_vfprintf(file, format, args);
  return dispatch_formatted(fd, format, args);
}

}  // extern "C"

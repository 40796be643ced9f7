/*
 * Decides whether a bound stdio call goes to the routed write or to the C library, by one shared
 * pointer and the stream it names. The `__wrap_` functions ask routed_fd first: 1 or 2 sends the
 * bytes to the dispatch, -1 passes the arguments unchanged to the `__real_` counterpart.
 * set_routed_write must have set a pointer before routed_write or dispatch_formatted runs, as
 * neither checks for null.
 */
#include "runner/execution/stdio_writers.hpp"

#include <cstddef>
#include <string>

namespace testrun::stdio_writers {
namespace {

// Set while the dispatch is routed; read by the writers on every call.
StdioWrite g_write = nullptr;

}  // namespace

void set_routed_write(StdioWrite write) {
  g_write = write;
}

void routed_write(int fd, std::string_view bytes) {
  g_write(fd, bytes);
}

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
  // As much as the C library's own unbuffered printf formats into on the stack: most
  // writes fit, and are formatted once without allocating.
  char local[8192];
  va_list copy;
  // vsnprintf uses up the list it is given, so the first pass works on a copy and leaves `args`
  // intact for a second pass over long text.
  va_copy(copy, args);
  const int size = std::vsnprintf(local, sizeof local, format, copy);
  va_end(copy);
  if (size < 0)
    return size;
  // `size` leaves out the terminator: 8191 characters just fit the buffer, 8192 are formatted
  // again into a string of 8193.
  if (static_cast<std::size_t>(size) < sizeof local) {
    g_write(fd, std::string_view(local, static_cast<std::size_t>(size)));
    return size;
  }
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.pop_back();
  g_write(fd, text);
  return size;
}

}  // namespace testrun::stdio_writers

using testrun::stdio_writers::dispatch_formatted;
using testrun::stdio_writers::routed_fd;
using testrun::stdio_writers::routed_write;

extern "C" {

std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, FILE* file);
int __real_fputs(const char* text, FILE* file);
int __real_puts(const char* text);
int __real_fputc(int c, FILE* file);
int __real_putc(int c, FILE* file);
int __real_putchar(int c);
int __real_vfprintf(FILE* file, const char* format, va_list args);

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, FILE* file) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_fwrite(data, size, count, file);
  // Nothing to write: returns 0 as fwrite does, without handing on an empty piece.
  if (size == 0 || count == 0)
    return 0;
  routed_write(fd, std::string_view(static_cast<const char*>(data), size * count));
  return count;
}

int __wrap_fputs(const char* text, FILE* file) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_fputs(text, file);
  routed_write(fd, text);
  return 0;
}

int __wrap_puts(const char* text) {
  if (routed_fd(stdout) < 0)
    return __real_puts(text);
  // One piece, so that the line end stays with its line.
  const std::string_view view(text);
  char local[1024];
  // Strictly less, to leave room for the line end: 1023 characters and '\n' fill the 1024 bytes
  // exactly.
  if (view.size() < sizeof local) {
    view.copy(local, view.size());
    local[view.size()] = '\n';
    routed_write(1, std::string_view(local, view.size() + 1));
  } else {
    std::string line(view);
    line += '\n';
    routed_write(1, line);
  }
  return 0;
}

int __wrap_fputc(int c, FILE* file) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_fputc(c, file);
  const char byte = static_cast<char>(c);
  routed_write(fd, std::string_view(&byte, 1));
  // Through unsigned char, so that byte 0xFF comes back as 255 and not as -1, which would read as
  // EOF.
  return static_cast<unsigned char>(byte);
}

int __wrap_putc(int c, FILE* file) {
  // Asked here although __wrap_fputc asks again, so that an unrouted call reaches the C library's
  // putc and not its fputc.
  if (routed_fd(file) < 0)
    return __real_putc(c, file);
  return __wrap_fputc(c, file);
}

int __wrap_putchar(int c) {
  if (routed_fd(stdout) < 0)
    return __real_putchar(c);
  return __wrap_fputc(c, stdout);
}

int __wrap_vfprintf(FILE* file, const char* format, va_list args) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_vfprintf(file, format, args);
  return dispatch_formatted(fd, format, args);
}

}  // extern "C"

#include "runner/execution/stdio_dispatch.hpp"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <string>

namespace testrun {
namespace {

// Set while the dispatch is routed; read by the writers below on every call.
StdioWrite g_write = nullptr;

ssize_t cookie_write(void* cookie, const char* buf, size_t size) {
  g_write(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)), std::string_view(buf, size));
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

// The descriptor a write to `file` is dispatched as, or -1 when it goes to the C library.
int routed_fd(FILE* file) {
  if (g_write == nullptr)
    return -1;
  if (file == stdout)
    return STDOUT_FILENO;
  if (file == stderr)
    return STDERR_FILENO;
  return -1;
}

int dispatch_formatted(int fd, const char* format, va_list args) {
  // As much as the C library's own unbuffered printf formats into on the stack: most
  // writes fit, and are formatted once without allocating.
  char local[8192];
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(local, sizeof local, format, copy);
  va_end(copy);
  if (size < 0)
    return size;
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

}  // namespace

// The replaced streams below take every write, but a stream has one lock, which all
// workers would wait on in turn. So every executable that links the frame also has its
// calls of the common stdio writers bound to the functions at the end of this file (the
// linker's --wrap, see runner/CMakeLists.txt): a write to stdout or stderr goes straight
// to the dispatch, on the calling thread, into that thread's own capture. Writers outside
// that list still reach the dispatch through the streams.
SavedStdio route_stdio(StdioWrite write) {
  g_write = write;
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
  g_write = nullptr;  // the writers bound above go to the C library again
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
int __real_vfprintf(FILE* file, const char* format, va_list args);
int __real___vfprintf_chk(FILE* file, int flag, const char* format, va_list args);

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, FILE* file) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_fwrite(data, size, count, file);
  if (size == 0 || count == 0)
    return 0;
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
  // One piece, so that the line end stays with its line.
  const std::string_view view(text);
  char local[1024];
  if (view.size() < sizeof local) {
    view.copy(local, view.size());
    local[view.size()] = '\n';
    g_write(STDOUT_FILENO, std::string_view(local, view.size() + 1));
  } else {
    std::string line(view);
    line += '\n';
    g_write(STDOUT_FILENO, line);
  }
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

int __wrap_vfprintf(FILE* file, const char* format, va_list args) {
  const int fd = routed_fd(file);
  if (fd < 0)
    return __real_vfprintf(file, format, args);
  return dispatch_formatted(fd, format, args);
}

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

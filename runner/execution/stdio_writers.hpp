#pragma once

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace testrun {

// Hands one write of a standard stream (descriptor 1 or 2) on.
using StdioWrite = void (*)(int fd, std::string_view bytes);

// What the C stdio writers bound to the frame at link time (the linker's --wrap, see
// runner/CMakeLists.txt) share on every system: where writes to stdout and stderr go
// while the dispatch is routed. The writers themselves (fwrite, fputs, puts, fputc,
// putc, putchar, vfprintf) live in stdio_writers.cpp; each system's side of the dispatch
// adds the writers only its C library has.
namespace stdio_writers {

// Null sends every write to the C library again.
void set_routed_write(StdioWrite write);
// Hands `bytes` to the routed write; only after routed_fd said where.
void routed_write(int fd, std::string_view bytes);
// The descriptor a write to `file` is dispatched as, or -1 when it goes to the C library.
int routed_fd(FILE* file);
// Formats and hands the text on as one write; returns what vfprintf would.
int dispatch_formatted(int fd, const char* format, va_list args);

}  // namespace stdio_writers
}  // namespace testrun

extern "C" int __wrap_vfprintf(FILE* file, const char* format, va_list args);

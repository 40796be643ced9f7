#include "runner/execution/stdio_dispatch.hpp"

#include <unistd.h>

#include <cstdint>

namespace testrun {
namespace {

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

}  // namespace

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
}

}  // namespace testrun

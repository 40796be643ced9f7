#include "runner/execution/capture_streams.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>

#include "runner/execution/capture.hpp"
#include "runner/core/console_write.hpp"

namespace testrun {
namespace {

// Timed, so that a thread dying inside a console write cannot hang the final report.
std::timed_mutex g_console;

void dispatch(int fd, std::string_view bytes) {
  if (const auto target = current_capture_target()) {
    target->append(bytes);
    return;
  }
  std::lock_guard lock(g_console);
  write_fd_all(fd, bytes);
}

// Holds no buffer, so it has no state to race on: every call dispatches at once on the
// calling thread.
class DispatchStreambuf final : public std::streambuf {
 public:
  explicit DispatchStreambuf(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof()))
      return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    dispatch(fd_, std::string_view(&c, 1));
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    dispatch(fd_, std::string_view(s, static_cast<std::size_t>(n)));
    return n;
  }

 private:
  int fd_;
};

ssize_t cookie_write(void* cookie, const char* buf, size_t size) {
  dispatch(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)), std::string_view(buf, size));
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

struct Saved {
  bool installed = false;
  std::streambuf* cout = nullptr;
  std::streambuf* cerr = nullptr;
  std::streambuf* clog = nullptr;
  FILE* stdout_file = nullptr;
  FILE* stderr_file = nullptr;
};
Saved g_saved;
// Never destroyed: the standard streams may still be flushed through them at exit.
DispatchStreambuf& out_buf() {
  static auto* buf = new DispatchStreambuf(STDOUT_FILENO);
  return *buf;
}
DispatchStreambuf& err_buf() {
  static auto* buf = new DispatchStreambuf(STDERR_FILENO);
  return *buf;
}

}  // namespace

void install_stream_dispatch() {
  if (g_saved.installed)
    return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  g_saved.cout = std::cout.rdbuf(&out_buf());
  g_saved.cerr = std::cerr.rdbuf(&err_buf());
  g_saved.clog = std::clog.rdbuf(&err_buf());
  // stdio keeps its streams in assignable globals; unbuffered replacements make every
  // printf dispatch on the thread that calls it.
  if (FILE* out = open_dispatch_file(STDOUT_FILENO)) {
    g_saved.stdout_file = stdout;
    stdout = out;
  }
  if (FILE* err = open_dispatch_file(STDERR_FILENO)) {
    g_saved.stderr_file = stderr;
    stderr = err;
  }
  g_saved.installed = true;
}

void remove_stream_dispatch() {
  if (!g_saved.installed)
    return;
  std::cout.rdbuf(g_saved.cout);
  std::cerr.rdbuf(g_saved.cerr);
  std::clog.rdbuf(g_saved.clog);
  if (g_saved.stdout_file != nullptr) {
    FILE* replacement = stdout;
    stdout = g_saved.stdout_file;
    std::fclose(replacement);
  }
  if (g_saved.stderr_file != nullptr) {
    FILE* replacement = stderr;
    stderr = g_saved.stderr_file;
    std::fclose(replacement);
  }
  g_saved = Saved{};
}

void lock_console_for_good() {
  // Deliberately never unlocked: the process ends right after.
  (void)g_console.try_lock_for(std::chrono::seconds(1));
}

}  // namespace testrun

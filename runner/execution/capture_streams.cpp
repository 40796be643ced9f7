#include "runner/execution/capture_streams.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>

#include "runner/core/console_write.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/stdio_dispatch.hpp"

namespace testrun {
namespace {

// Timed, so that a thread dying inside a console write cannot hang the final report.
std::timed_mutex g_console;

void dispatch(int fd, std::string_view bytes) {
  // In a child a test forked, the locks below may have been held by another thread at
  // the fork, so none is taken. What would be captured goes nowhere, as into the child's
  // copy of the buffer: the streams' buffers may still hold bytes another thread of the
  // parent was writing at the fork, which the child's exit() flushes and which must not
  // reach the report twice.
  if (!in_owning_process()) {
    if (!current_capture_target())
      write_fd_all(fd, bytes);
    return;
  }
  if (CaptureBuffer* const target = current_capture_target()) {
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

struct Saved {
  bool installed = false;
  std::streambuf* cout = nullptr;
  std::streambuf* cerr = nullptr;
  std::streambuf* clog = nullptr;
  SavedStdio stdio;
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
  g_saved.stdio = route_stdio(dispatch);
  g_saved.installed = true;
}

void remove_stream_dispatch() {
  if (!g_saved.installed)
    return;
  std::cout.rdbuf(g_saved.cout);
  std::cerr.rdbuf(g_saved.cerr);
  std::clog.rdbuf(g_saved.clog);
  restore_stdio(g_saved.stdio);
  g_saved = Saved{};
}

void lock_console_for_good() {
  // Deliberately never unlocked: the process ends right after.
  (void)g_console.try_lock_for(std::chrono::seconds(1));
}

}  // namespace testrun

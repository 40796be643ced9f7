#include "runner/execution/crash_namer.hpp"

#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "runner/core/console_write.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/execution/backtrace_text.hpp"
#include "runner/execution/crash_frames.hpp"
#include "runner/execution/frame_thread.hpp"

namespace testrun {
namespace {

// What the handler asks the namer to name.
struct Request {
  void* frames[CrashFrames::MOST];
  std::size_t count = 0;
  std::uintptr_t interrupted = 0;
  bool full = false;
};
Request g_request;
sem_t g_asked;
// 0: no namer; 1: waiting; 2: asked; 3: the namer writes; 4: written; 5: the handler gave
// up waiting and writes the frames itself.
std::atomic<int> g_state{0};
// How long the handler waits for the namer to start writing, and then for it to finish.
constexpr int ANSWER_WAIT_MS = 2000;
constexpr int WRITE_WAIT_MS = 5000;

void* namer_main(void*) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (::sem_wait(&g_asked) != 0) {
    if (errno != EINTR)
      return nullptr;
  }
  const std::vector<void*> frames(g_request.frames, g_request.frames + g_request.count);
  const std::string text =
      crash_backtrace_text(frames, g_request.interrupted, g_request.full) + "\n";
  int asked = 2;
  if (!g_state.compare_exchange_strong(asked, 3))
    return nullptr;  // too late: the handler wrote them by place
  write_fd_all(STDERR_FILENO, text);
  g_state.store(4);
  return nullptr;
}

void pause_a_millisecond() {
  const timespec pause{0, 1000 * 1000};
  ::nanosleep(&pause, nullptr);
}

void write_text(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n <= 0)
      return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_text(const char* text) {
  std::size_t size = 0;
  while (text[size] != '\0')
    ++size;
  write_text(text, size);
}

// "%4d: " without the C library's formatting, which a handler cannot use.
void write_frame_number(std::size_t number) {
  char digits[24];
  std::size_t used = 0;
  do {
    digits[used++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  char out[32];
  std::size_t size = 0;
  for (std::size_t pad = used; pad < 4; ++pad)
    out[size++] = ' ';
  while (used > 0)
    out[size++] = digits[--used];
  out[size++] = ':';
  out[size++] = ' ';
  write_text(out, size);
}

// The frames by their places (file, offset, address), as a backtrace shows a frame it
// has no name for.
void write_by_place(void* const* frames, std::size_t count, std::uintptr_t interrupted, bool full) {
  std::size_t first = 0;
  if (!full) {
    for (std::size_t i = 0; i < count; ++i) {
      if (interrupted != 0 && reinterpret_cast<std::uintptr_t>(frames[i]) == interrupted) {
        first = i;
        break;
      }
    }
  }
  write_text("stack backtrace:\n");
  for (std::size_t i = first; i < count; ++i) {
    write_frame_number(i - first);
    ::backtrace_symbols_fd(&frames[i], 1, STDERR_FILENO);
  }
  if (!full) {
    write_text(SHORT_NOTE_HEAD.data(), SHORT_NOTE_HEAD.size());
    write_text(BACKTRACE_SETTING.data(), BACKTRACE_SETTING.size());
    write_text(SHORT_NOTE_TAIL.data(), SHORT_NOTE_TAIL.size());
  }
}

}  // namespace

void start_crash_namer() {
  int none = 0;
  if (::sem_init(&g_asked, 0, 0) != 0 || !g_state.compare_exchange_strong(none, 1))
    return;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, FRAME_THREAD_STACK_SIZE);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (pthread_create(&thread, &attr, namer_main, nullptr) != 0)
    g_state.store(0);
  pthread_attr_destroy(&attr);
}

void name_crash_frames(void* const* frames, std::size_t count, std::uintptr_t interrupted,
                       bool full) {
  int waiting = 1;
  if (count > CrashFrames::MOST)
    count = CrashFrames::MOST;
  if (g_state.load() == 1) {
    for (std::size_t i = 0; i < count; ++i)
      g_request.frames[i] = frames[i];
    g_request.count = count;
    g_request.interrupted = interrupted;
    g_request.full = full;
    if (g_state.compare_exchange_strong(waiting, 2) && ::sem_post(&g_asked) == 0) {
      for (int waited = 0; g_state.load() == 2 && waited < ANSWER_WAIT_MS; ++waited)
        pause_a_millisecond();
      int asked = 2;
      if (!g_state.compare_exchange_strong(asked, 5)) {
        // The namer writes: its text, not a second one.
        for (int waited = 0; g_state.load() == 3 && waited < WRITE_WAIT_MS; ++waited)
          pause_a_millisecond();
        return;
      }
    }
  }
  write_by_place(frames, count, interrupted, full);
}

}  // namespace testrun

#include "runner/execution/crash_note.hpp"

#include <execinfo.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/core/signal_label.hpp"
#include "runner/core/thread_id.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/crash_namer.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

CrashFrames* g_place = nullptr;
bool g_quiet = false;

// 0: no note begun; 1: a thread writes it; 2: written.
std::atomic<int> g_note{0};
// How long a thread that comes while another writes the note waits for it: the writer
// may wait on something the latecomer holds (the loader's lock, say).
constexpr int LATECOMER_WAIT_MS = 3000;

std::uintptr_t interrupted_address(const void* context) {
  if (context == nullptr)
    return 0;
  const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__linux__) && defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__linux__) && defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
  (void)machine;
  return 0;  // every frame is shown
#endif
}

// A bounded text built without allocating, for the one write of the note's line.
struct Line {
  char text[1024];
  std::size_t size = 0;

  void add(const char* piece, std::size_t length) {
    for (std::size_t i = 0; i < length && size < sizeof text; ++i)
      text[size++] = piece[i];
  }
  void add(const char* piece) { add(piece, std::strlen(piece)); }
  void add_number(unsigned long value) {
    char digits[24];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0)
      add(&digits[--n], 1);
  }
};

void write_all(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n <= 0)
      return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The unsupervised note: "\nthread 'NAME' (TID) ended by signal 11 (SIGSEGV) in the test
// at FILE:LINE:COLUMN\n", in the form of an abort's thread line.
void write_note_line(int signal_number) {
  const ThreadIdentity& identity = current_identity();
  Line line;
  line.add("\nthread '");
  if (identity.test_name != nullptr && !identity.test_name->empty()) {
    line.add(identity.test_name->data(), identity.test_name->size());
  } else {
    line.add(is_runner_thread() ? "main" : "<unnamed>");
  }
  line.add("' (");
  line.add_number(static_cast<unsigned long>(current_thread_id()));
  line.add(") ended by signal ");
  line.add_number(static_cast<unsigned long>(signal_number));
  const char* label = signal_label(signal_number);
  if (label != nullptr) {
    line.add(" (");
    line.add(label);
    line.add(")");
  }
  // A test registered without a source file has a site of ":0:0", which names nothing.
  if (identity.test_site != nullptr && !identity.test_site->empty() &&
      identity.test_site->front() != ':') {
    line.add(" in the test at ");
    line.add(identity.test_site->data(), identity.test_site->size());
  }
  line.add("\n");
  write_all(line.text, line.size);
}

void wait_for_the_note() {
  const timespec pause{0, 1000 * 1000};
  for (int waited = 0; g_note.load() == 1 && waited < LATECOMER_WAIT_MS; ++waited)
    ::nanosleep(&pause, nullptr);
}

}  // namespace

void set_crash_frames(CrashFrames* place) {
  g_place = place;
}

void keep_crash_notes_off_standard_error() {
  g_quiet = true;
}

void prepare_crash_notes() {
  if (backtrace_style() == BacktraceStyle::Off)
    return;
  void* frame = nullptr;
  (void)::backtrace(&frame, 1);
}

void note_crash(int signal_number, const void* context, bool overflowed) {
  std::size_t body = 0;
  if (!body_of_calling_thread(body)) {
    wait_for_the_note();
    return;
  }
  int none = 0;
  if (!g_note.compare_exchange_strong(none, 1)) {
    wait_for_the_note();
    return;
  }
  (void)note_dying_body(body, signal_number);
  const BacktraceStyle style = backtrace_style();
  void* frames[CrashFrames::MOST];
  int count = 0;
  if (style != BacktraceStyle::Off)
    count = ::backtrace(frames, static_cast<int>(CrashFrames::MOST));
  const std::uintptr_t interrupted = interrupted_address(context);
  if (g_place != nullptr) {
    g_place->interrupted.store(interrupted, std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
      g_place->frames[i].store(reinterpret_cast<std::uint64_t>(frames[i]),
                               std::memory_order_relaxed);
    g_place->count.store(static_cast<std::uint32_t>(count > 0 ? count : 0),
                         std::memory_order_release);
  } else if (!overflowed && !g_quiet) {
    write_note_line(signal_number);
    if (count > 0)
      name_crash_frames(frames, static_cast<std::size_t>(count), interrupted,
                        style == BacktraceStyle::Full);
  }
  g_note.store(2);
}

}  // namespace testrun

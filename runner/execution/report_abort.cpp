#include "runner/execution/report_abort.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "runner/core/console_write.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/core/thread_id.hpp"
#include "runner/execution/backtrace_text.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/stack_frames.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

// Recursive: the path that ends the process may report while this thread reports.
std::recursive_mutex g_abort_output_lock;
std::atomic<bool> g_first_abort{true};
thread_local int t_abort_depth = 0;

// Sends one piece of the abort message to the capture target or standard error.
void emit(CaptureBuffer* target, std::string_view bytes) {
  if (target != nullptr) {
    target->append(bytes);
  } else {
    write_fd_all(STDERR_FILENO, bytes);
  }
}

bool is_abort_machinery(const std::string& function) {
  return function.starts_with("testrun::report_abort") ||
         function.starts_with("testrun::abort_test") ||
         function.starts_with("testrun::detail::abort_test") ||
         function.starts_with("testrun::(anonymous namespace)::write_backtrace");
}

void write_backtrace(CaptureBuffer* target, bool full) {
  const std::vector<void*> frames = capture_stack_frames(128);
  const std::vector<std::string> functions = frame_functions(frames);
  // A short backtrace starts below the abort machinery, however the frames above it
  // (sanitizer interceptors, the capture of the trace itself) are named.
  std::size_t first = 0;
  if (!full) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (is_abort_machinery(functions[i]))
        first = i + 1;
    }
  }
  emit(target, backtrace_text(frames, functions, first, full));
}

}  // namespace

void write_to_test_output(std::string_view bytes) {
  emit(current_capture_target(), bytes);
}

BacktraceStyle backtrace_style_from(const SettingsSnapshot& settings) {
  if (!settings.backtrace || *settings.backtrace == "0")
    return BacktraceStyle::Off;
  if (*settings.backtrace == "full")
    return BacktraceStyle::Full;
  return BacktraceStyle::Short;
}

BacktraceStyle backtrace_style() {
  static const BacktraceStyle style = backtrace_style_from(process_settings());
  return style;
}

void reset_first_abort_for_testing() {
  g_first_abort.store(true);
}

void report_abort(std::string_view message, std::string_view site) {
  const BacktraceStyle style = backtrace_style();
  ++t_abort_depth;
  // A child a test forked has one thread, and the lock may have been held by another
  // thread of its parent at the fork: it reports without it.
  std::unique_lock lock(g_abort_output_lock, std::defer_lock);
  if (in_owning_process())
    lock.lock();
  CaptureBuffer* const target = current_capture_target();

  std::string name = current_thread_name();
  if (name.empty())
    name = "<unnamed>";
  const long tid = current_thread_id();
  char buffer[512];
  // A message that cannot fit is not formatted at all (it may be very large).
  const int needed =
      message.size() + site.size() + name.size() >= sizeof buffer
          ? -1
          : std::snprintf(buffer, sizeof buffer, "\nthread '%s' (%ld) panicked at %.*s:\n%.*s\n",
                          name.c_str(), tid, static_cast<int>(site.size()), site.data(),
                          static_cast<int>(message.size()), message.data());
  if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof buffer) {
    emit(target, std::string_view(buffer, static_cast<std::size_t>(needed)));
  } else {
    // Too long for one formatted write: send it piece by piece.
    const std::string tid_text = std::to_string(tid);
    const std::initializer_list<std::string_view> parts{
        "\nthread '", name, "' (", tid_text, ") panicked at ", site, ":\n", message, "\n"};
    if (target != nullptr) {
      target->append_all(parts);
    } else {
      for (const std::string_view part : parts)
        emit(nullptr, part);
    }
  }

  // An abort while this thread already unwinds from one is a second abort.
  const bool nested = t_abort_depth > 1 || std::uncaught_exceptions() > 0;
  const bool first = g_first_abort.exchange(false);
  if (style == BacktraceStyle::Off && !nested) {
    if (first) {
      std::string note = "note: run with `";
      note += BACKTRACE_SETTING;
      note += "=1` environment variable to display a backtrace\n";
      emit(target, note);
    }
  } else {
    const bool full = nested || style == BacktraceStyle::Full;
    write_backtrace(target, full);
    if (!full)
      emit(target, short_backtrace_note());
  }
  --t_abort_depth;
}

}  // namespace testrun

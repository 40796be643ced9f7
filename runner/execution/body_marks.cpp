#include "runner/execution/body_marks.hpp"

#include <algorithm>
#include <chrono>

namespace testrun {
namespace {

std::atomic<std::int64_t>* g_marks = nullptr;
std::size_t g_count = 0;
std::size_t g_starting = 0;

}  // namespace

void note_test_starting(std::size_t run_index) {
  g_starting = run_index;
}

std::size_t starting_run_index() {
  return g_starting;
}

void set_body_marks(std::atomic<std::int64_t>* marks, std::size_t count) {
  g_marks = marks;
  g_count = count;
}

void mark_body_started(std::size_t run_index) {
  if (g_marks == nullptr || run_index >= g_count)
    return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Never 0 or negative, which mean something else.
  const std::int64_t since =
      std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  g_marks[run_index].store(since, std::memory_order_release);
}

void mark_body_ended(std::size_t run_index, bool failing) {
  if (g_marks == nullptr || run_index >= g_count)
    return;
  g_marks[run_index].store(failing ? body_mark::ENDED_FAILING : body_mark::ENDED_PASSING,
                           std::memory_order_release);
}

}  // namespace testrun

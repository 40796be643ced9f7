#include "runner/execution/body_marks.hpp"

#include <algorithm>
#include <chrono>

namespace testrun {
namespace {

std::atomic<std::int64_t>* g_marks = nullptr;
std::size_t g_count = 0;
std::atomic<std::uint64_t>* g_dying = nullptr;
constexpr std::size_t NO_BODY = ~std::size_t{0};
// The body the thread runs now (a plain value: no thread-local of the frame has a
// destructor).
thread_local std::size_t t_body = NO_BODY;

}  // namespace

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
  t_body = run_index;
}

void mark_body_ended(std::size_t run_index, bool failing) {
  if (g_marks == nullptr || run_index >= g_count)
    return;
  t_body = NO_BODY;
  g_marks[run_index].store(failing ? body_mark::ENDED_FAILING : body_mark::ENDED_PASSING,
                           std::memory_order_release);
}

void set_dying_note(std::atomic<std::uint64_t>* note) {
  g_dying = note;
}

void note_dying_thread() {
  if (g_dying == nullptr || t_body == NO_BODY)
    return;
  std::uint64_t none = 0;
  // The first thread to die is the one that took the process down.
  g_dying->compare_exchange_strong(none, t_body + 1, std::memory_order_release);
}

}  // namespace testrun

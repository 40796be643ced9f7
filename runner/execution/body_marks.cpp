#include "runner/execution/body_marks.hpp"

#include <algorithm>
#include <chrono>

#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

std::atomic<std::int64_t>* g_marks = nullptr;
std::size_t g_count = 0;
std::atomic<std::uint64_t>* g_dying = nullptr;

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
}

void mark_body_ended(std::size_t run_index, bool failing) {
  if (g_marks == nullptr || run_index >= g_count)
    return;
  g_marks[run_index].store(failing ? body_mark::ENDED_FAILING : body_mark::ENDED_PASSING,
                           std::memory_order_release);
}

void set_dying_note(std::atomic<std::uint64_t>* note) {
  g_dying = note;
}

bool body_of_calling_thread(std::size_t& run_index) {
  // A test's life covers its body, on its worker and on the helpers it started alike.
  const TestLife* life = current_identity().life;
  if (life == nullptr || !life->running())
    return false;
  run_index = life->run_index();
  return true;
}

// The signal in the top byte, the run index plus one below it.
constexpr int SIGNAL_SHIFT = 56;
constexpr std::uint64_t BODY_BITS = (std::uint64_t{1} << SIGNAL_SHIFT) - 1;
constexpr int MOST_SIGNAL = 127;

std::uint64_t dying_note_word(std::size_t body, int signal_number) {
  const auto signal_bits = static_cast<std::uint64_t>(
      signal_number > 0 && signal_number <= MOST_SIGNAL ? signal_number : 0);
  return (signal_bits << SIGNAL_SHIFT) | ((static_cast<std::uint64_t>(body) + 1) & BODY_BITS);
}

std::optional<DyingNote> read_dying_note(std::uint64_t word) {
  const std::uint64_t body = word & BODY_BITS;
  if (body == 0)
    return std::nullopt;
  const auto signal_number = static_cast<int>(word >> SIGNAL_SHIFT);
  return DyingNote{static_cast<std::size_t>(body - 1),
                   signal_number <= MOST_SIGNAL ? signal_number : 0};
}

bool note_dying_body(std::size_t run_index, int signal_number) {
  if (g_dying == nullptr)
    return false;
  std::uint64_t none = 0;
  // The first thread to die is the one that took the process down.
  return g_dying->compare_exchange_strong(none, dying_note_word(run_index, signal_number),
                                          std::memory_order_release);
}

}  // namespace testrun

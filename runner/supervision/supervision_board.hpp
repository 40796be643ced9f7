#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runner/core/console_track.hpp"
#include "runner/execution/crash_frames.hpp"
#include "runner/supervision/record_ring.hpp"

namespace testrun {

// Memory the test process and its supervisor share across the split. Unlike the pipe,
// a test can neither close it nor write a forged message into it by accident, so what
// decides the run's end stands here: whether the test process went through its own
// ending, with which status and why, whether its closing report began, and where its
// console output stood. The test bodies' marks (execution/body_marks.hpp) follow it, and
// the log of tests started after them.
struct SupervisionBoard {
  static constexpr std::size_t REASON_SIZE = 1024;

  // Set last on the test process's own ending path, after end_status and reason.
  std::atomic<std::uint32_t> ended{0};
  std::atomic<std::int32_t> end_status{0};
  // Set when the run's closing report is about to be written.
  std::atomic<std::uint32_t> run_finished{0};
  // Set when a message could not be sent (a test closed or replaced the pipe's
  // descriptor): the supervisor did not hear of everything.
  std::atomic<std::uint32_t> link_lost{0};

  ConsoleTrack console;
  // Report events begun by the test process's writer; the one begun last is still being
  // written while event_open is set, from console byte event_start on.
  std::atomic<std::uint64_t> events_begun{0};
  std::atomic<std::uint32_t> event_open{0};
  std::atomic<std::uint64_t> event_start{0};
  // Console bytes when the last event was done: more means something else wrote since.
  std::atomic<std::uint64_t> event_end{0};

  // The body whose thread took the process down, plus one; 0 when no thread said so.
  std::atomic<std::uint64_t> dying_body{0};
  // That thread's frames, with backtraces on.
  CrashFrames crash;

  // The end of what both processes wrote to their shared output file.
  std::atomic<std::uint64_t> outputs_end{0};

  // The test process's records, on their way to the supervisor.
  RecordRing ring;

  // The tests reported started, in order, each with its event's number (the count of
  // events begun before it): the start of a test needs no message of its own, and the
  // supervisor puts each start back between the events that came before and after it.
  // Room for one start per run of the plan; the log follows the body marks.
  std::uint64_t slots = 0;  // body marks
  std::uint64_t start_capacity = 0;
  std::atomic<std::uint64_t> starts_logged{0};

  // An ending of the runner's own (a report that could not be written, for one): the
  // error as the test process wrote it on standard error, without "error: ".
  std::atomic<std::uint32_t> reason_size{0};
  char reason[REASON_SIZE]{};

  // The body marks, one per run of the plan (RunPlan::board_slots), follow the board in the same
  // mapping.
  std::atomic<std::int64_t>* body_marks() {
    return reinterpret_cast<std::atomic<std::int64_t>*>(this + 1);
  }
  const std::atomic<std::int64_t>* body_marks() const {
    return reinterpret_cast<const std::atomic<std::int64_t>*>(this + 1);
  }

  struct LoggedStart {
    std::atomic<std::uint32_t> event;
    std::atomic<std::uint32_t> run_index;
  };
  // Past this many runs, event numbers may not fit a log entry: starts then
  // go by message.
  static constexpr std::size_t MOST_LOGGED = std::size_t{1} << 30;
  static std::uint64_t start_capacity_for(std::size_t slots) {
    return slots < MOST_LOGGED ? slots : 0;
  }
  LoggedStart* start_log() { return reinterpret_cast<LoggedStart*>(body_marks() + slots); }
  const LoggedStart* start_log() const {
    return reinterpret_cast<const LoggedStart*>(body_marks() + slots);
  }
  // The size of the mapping for a board, its body marks and its start log.
  static std::size_t mapping_size(std::size_t slots) {
    return sizeof(SupervisionBoard) + slots * sizeof(std::atomic<std::int64_t>) +
           slots * sizeof(LoggedStart);
  }
  // The supervisor's side reads with the sizes it knows itself, never with the fields
  // above, which lie in memory a test can write: the log of a board for `board_slots`
  // tests, and how many starts it holds, never taken past its room.
  const LoggedStart* start_log_of(std::uint64_t board_slots) const {
    return reinterpret_cast<const LoggedStart*>(body_marks() + board_slots);
  }
  std::uint64_t starts_in_log_of(std::uint64_t board_slots) const {
    const std::uint64_t capacity = start_capacity_for(board_slots);
    const std::uint64_t n = starts_logged.load(std::memory_order_acquire);
    return n < capacity ? n : capacity;
  }
  // Logs a start; false when the log is full (the start then goes by message).
  bool log_start(std::uint64_t event, std::uint64_t run_index) {
    const std::uint64_t n = starts_logged.load(std::memory_order_relaxed);
    if (n >= start_capacity || event >= MOST_LOGGED * 4 || run_index >= MOST_LOGGED)
      return false;
    start_log()[n].event.store(static_cast<std::uint32_t>(event), std::memory_order_relaxed);
    start_log()[n].run_index.store(static_cast<std::uint32_t>(run_index),
                                   std::memory_order_relaxed);
    starts_logged.store(n + 1, std::memory_order_release);
    return true;
  }

  void set_reason(std::string_view text) {
    const std::size_t size = text.size() < REASON_SIZE ? text.size() : REASON_SIZE;
    for (std::size_t i = 0; i < size; ++i)
      reason[i] = text[i];
    reason_size.store(static_cast<std::uint32_t>(size), std::memory_order_release);
  }
  // Whether the reason's size is one the test process can have written: a larger one was
  // forged by a test.
  bool reason_in_bounds() const {
    return reason_size.load(std::memory_order_acquire) <= REASON_SIZE;
  }
  // The size is read from memory a test can write: never past the reason's room.
  std::string_view reason_text() const {
    const std::uint32_t size = reason_size.load(std::memory_order_acquire);
    return {reason, size < REASON_SIZE ? size : REASON_SIZE};
  }
};

static_assert(sizeof(SupervisionBoard) % alignof(std::atomic<std::int64_t>) == 0);

}  // namespace testrun

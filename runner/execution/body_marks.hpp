#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace testrun {

// Where a supervised run's test process marks each test body starting and ending, by run
// index, in memory the supervising process reads too: time the runner spends on anything
// but a body (blocked on its own output, for one) never counts against a test, and a
// test whose body ended is never blamed for what happens after. No marks are kept
// unless set_body_marks was called.
namespace body_mark {
constexpr std::int64_t NOT_STARTED = 0;
constexpr std::int64_t ENDED_PASSING = -1;
constexpr std::int64_t ENDED_FAILING = -2;
// Any positive value: running since that steady-clock time, in nanoseconds.
}  // namespace body_mark

void set_body_marks(std::atomic<std::int64_t>* marks, std::size_t count);
void mark_body_started(std::size_t run_index);
void mark_body_ended(std::size_t run_index, bool failing);

// Where a thread that is taking the process down with it names the test whose body it
// runs or works for, with the signal it dies of, in one word, so that the supervisor
// blames that test alone, by its own cause: another death may still overtake it (a
// SIGKILL, an _exit on another thread) and be what the wait status shows. Noted only
// while set_dying_note was given a place.
void set_dying_note(std::atomic<std::uint64_t>* note);
// The run index of the test whose body the calling thread runs, or that a helper thread
// it started works for while that test still runs; false for any other thread.
// Async-signal-safe.
bool body_of_calling_thread(std::size_t& run_index);
// Called on the dying thread itself (async-signal-safe): names that body and the signal
// (0: none); true when it is the first named.
bool note_dying_body(std::size_t run_index, int signal_number);

struct DyingNote {
  std::size_t body = 0;  // run index
  int signal_number = 0;
};
// What a note's word says; nothing for an empty word. Read from memory a test can write:
// the caller checks the run index against its plan, and a signal number that no signal
// has is 0.
std::optional<DyingNote> read_dying_note(std::uint64_t word);
// The word note_dying_body writes (for tests of the reading side).
std::uint64_t dying_note_word(std::size_t body, int signal_number);

}  // namespace testrun

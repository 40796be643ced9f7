#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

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

// The run loop names the run index of the test it is about to report as started, for a
// writer that passes the start on (runner's thread only).
void note_test_starting(std::size_t run_index);
std::size_t starting_run_index();

void set_body_marks(std::atomic<std::int64_t>* marks, std::size_t count);
void mark_body_started(std::size_t run_index);
void mark_body_ended(std::size_t run_index, bool failing);

}  // namespace testrun

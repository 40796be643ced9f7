/*
 * Checks the text crash_backtrace_text builds from a list of raw frame addresses, the interrupted
 * address and the full flag. Three small functions supply real code addresses, so the expected
 * names come from symbols of this very binary. Each table row pairs one input with the exact text,
 * covering the short form, the full form, an unnamed frame and an empty list.
 */
#include "runner/execution/backtrace_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testrun {
namespace {

// Volatile, so the stores stay in the code; the different values give the three functions
// different bodies.
volatile int g_sink = 0;

// Three functions a crash's frames can point into; each does something of its own, so
// that none is folded into another.
[[gnu::noinline]] void handler_frame() {
  g_sink = 1;
}
[[gnu::noinline]] void faulting_frame() {
  g_sink = 2;
}
[[gnu::noinline]] void caller_frame() {
  g_sink = 3;
}

void* entry_of(void (*function)()) {
  return reinterpret_cast<void*>(function);
}

// A return address: the byte after a call, which may lie past its function.
void* returning_into(void (*function)()) {
  // One byte past the entry stands in for a return address: a lookup one byte back still lands in
  // the function. The same step from a bare entry would land before the function, which is why the
  // interrupted frame needs its exact address.
  return static_cast<char*>(entry_of(function)) + 1;
}

// Uses the %p form, so the addresses expected in the full rows follow the actual load address of
// the binary.
std::string address_text(void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", address);
  return text;
}

const std::string NOTE =
    "note: Some details are omitted, run with `TESTRUN_BACKTRACE=full` for a verbose "
    "backtrace.";

// The handler's own frame, then the one the signal interrupted (its very address), then
// its caller's return address.
const std::vector<void*> FRAMES{returning_into(handler_frame), entry_of(faulting_frame),
                                returning_into(caller_frame)};

// One input and its exact text. The short form starts at the frame equal to interrupted; if no
// frame equals it, the whole list is shown.
struct BacktraceRow {
  std::string rule;
  std::vector<void*> frames;
  std::uintptr_t interrupted;
  bool full;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the rule for a failing row instead
// of its raw bytes.
void PrintTo(const BacktraceRow& row, std::ostream* os) {
  *os << row.rule;
}

class CrashBacktrace : public ::testing::TestWithParam<BacktraceRow> {};

TEST_P(CrashBacktrace, ShowsTheFramesInTheAbortsStyle) {
  const BacktraceRow& row = GetParam();
  EXPECT_EQ(crash_backtrace_text(row.frames, row.interrupted, row.full), row.expected);
}

// Rows are named by index because the rule texts hold spaces and punctuation, which GoogleTest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Rules, CrashBacktrace,
    ::testing::Values(
        BacktraceRow{"short: from the interrupted frame, each named, then the note", FRAMES,
                     reinterpret_cast<std::uintptr_t>(entry_of(faulting_frame)), false,
                     "stack backtrace:\n   0: testrun::(anonymous namespace)::faulting_frame()\n"
                     "   1: testrun::(anonymous namespace)::caller_frame()\n" +
                         NOTE},
        BacktraceRow{"short, the interrupted address among no frame: every frame, each a return "
                     "address",
                     {returning_into(handler_frame), returning_into(faulting_frame),
                      returning_into(caller_frame)},
                     0x10,
                     false,
                     "stack backtrace:\n   0: testrun::(anonymous namespace)::handler_frame()\n"
                     "   1: testrun::(anonymous namespace)::faulting_frame()\n"
                     "   2: testrun::(anonymous namespace)::caller_frame()\n" +
                         NOTE},
        BacktraceRow{"full: every frame with its address, no note", FRAMES,
                     reinterpret_cast<std::uintptr_t>(entry_of(faulting_frame)), true,
                     "stack backtrace:\n   0: " + address_text(FRAMES[0]) +
                         " - testrun::(anonymous namespace)::handler_frame()\n   1: " +
                         address_text(FRAMES[1]) +
                         " - testrun::(anonymous namespace)::faulting_frame()\n   2: " +
                         address_text(FRAMES[2]) +
                         " - testrun::(anonymous namespace)::caller_frame()"},
        BacktraceRow{"a frame without a name: shown by its place",
                     {reinterpret_cast<void*>(0x10)},
                     0x10,
                     false,
                     "stack backtrace:\n   0: [0x10]\n" + NOTE},
        BacktraceRow{
            "no frames: the head and the note", {}, 0, false, "stack backtrace:\n" + NOTE}),
    [](const ::testing::TestParamInfo<BacktraceRow>& row) { return std::to_string(row.index); });

}  // namespace
}  // namespace testrun

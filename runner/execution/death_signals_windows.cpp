#include "runner/execution/death_signals.hpp"

#include <windows.h>

#include <csignal>
#include <cstddef>

#include "runner/execution/body_marks.hpp"

namespace testrun {
namespace {

// The code abort (and std::terminate, which calls it) ends the process with: the system's
// code for a fatal application exit, which no exit() of a test gives by chance.
constexpr UINT ABORT_EXIT_CODE = 0x40000015u;

// Names the test whose body the dying thread runs, or works for.
void note_dying() {
  std::size_t run_index = 0;
  if (body_of_calling_thread(run_index))
    (void)note_dying_body(run_index, 0);
}

// Reached only for an exception no handler took: the process would die of it anyway.
LONG WINAPI end_unhandled(EXCEPTION_POINTERS* info) {
  note_dying();
  TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A stack overflow is never handled: the frame's own handler (stack_overflow_windows.cpp)
// reports it and ends the process, and this one, first in line, names the body before.
// Every other first-chance exception goes on its way: some are handled where they happen.
LONG CALLBACK note_overflow(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
    note_dying();
  return EXCEPTION_CONTINUE_SEARCH;
}

void end_aborted(int) {
  note_dying();
  TerminateProcess(GetCurrentProcess(), ABORT_EXIT_CODE);
}

}  // namespace

// A test that takes the process down (a fault, an illegal instruction, a stack overflow,
// an exception nobody handles, abort and std::terminate) ends it at once with the
// exception's code, after naming the body its thread runs, so that a supervisor reports
// it and an unsupervised run fails. No fault dialog, error reporting or system debugger
// takes the process over and keeps it waiting: only a debugger already attached sees the
// exception as it would without the frame.
void install_death_signal_notes() {
  if (IsDebuggerPresent() != 0)
    return;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // abort raises SIGABRT before it writes a message of its own; the handler ends the
  // process first.
  (void)std::signal(SIGABRT, end_aborted);
  SetUnhandledExceptionFilter(end_unhandled);
  (void)AddVectoredExceptionHandler(1, note_overflow);
}

}  // namespace testrun

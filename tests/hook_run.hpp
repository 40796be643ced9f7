#pragma once

#include "runner/core/expected.hpp"
#include "tests/hook_command.hpp"
#include "tests/hook_outcome.hpp"
#include "tests/step_error.hpp"

namespace testrun {

// Starts the command with all three standard streams on pipes, feeds its input and
// drains both outputs (on POSIX from the calling thread, on Windows from a thread per
// pipe), and waits for it without a time limit. Once it has ended, whatever it left running in its
// process group (on Windows: its job) is killed, so that no background child holding the pipes
// keeps the readers waiting, and the outcome holds what was read until then. A failed input write
// is ignored (the program may exit without reading); a failed read leaves that stream
// empty. Errors in starting or waiting for the program are returned. Ignores SIGPIPE in
// the calling process from its first call on, so that a program that exits without
// reading cannot end the suite.
Expected<HookOutcome, StepError> run_hook_command(const HookCommand& command);

}  // namespace testrun

#pragma once

#include <string>
#include <string_view>

#include "runner/core/settings_snapshot.hpp"

namespace testrun {

enum class BacktraceStyle { Off, Short, Full };

// The style the backtrace setting asks for.
BacktraceStyle backtrace_style_from(const SettingsSnapshot& settings);

// The backtrace style of the process, from process_settings(), which the runner takes at
// start-up, before any worker exists, because tests change the environment while they run.
BacktraceStyle backtrace_style();

// Writes the abort message for the calling thread: the thread line, the message, and the
// backtrace part. Goes to the thread's capture target when it has one, else to standard
// error. Serialised by one process-wide lock.
void report_abort(std::string_view message, std::string_view site);

// Sends bytes where the calling thread's abort message would go: its capture target when
// it has one, else standard error.
void write_to_test_output(std::string_view bytes);

// Forgets that an abort happened (for tests of the first-abort note only).
void reset_first_abort_for_testing();

}  // namespace testrun

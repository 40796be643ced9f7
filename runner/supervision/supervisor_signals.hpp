#pragma once

#include <signal.h>

namespace testrun {

// The signals a run passes on to its test process, by which the run then ends.
inline constexpr int PASSED_ON_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signals the supervisor catches: those passed on, and SIGCHLD.
sigset_t caught_signals();
// From now on each caught signal writes its number as one byte to `wake_fd`, which wakes
// the supervisor's poll. Installed before the split with the signals blocked, so that none
// that comes while the test process starts is lost to either process.
void wake_on_signals(int wake_fd);
// In the test process: the signals do what they did before the split.
void restore_signals();
// Ends this process by `signal_number`, as a program that did not catch it would end: a
// shell loop of runs stops at one Ctrl-C.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace testrun

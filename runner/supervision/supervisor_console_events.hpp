#pragma once

namespace testrun {

// Windows only: the supervisor's share of the console's Ctrl-C and Ctrl-Break, which
// reach the test process as well (every process attached to the console gets them).

// From now on this process does not end by them: each sets the event below.
void catch_console_events();
// The events end this process again as before.
void release_console_events();
// The event a Ctrl-C or Ctrl-Break sets (a HANDLE).
void* console_event_handle();
// The event that came as its signal (SIGINT, SIGBREAK), once; 0 when none came.
int take_console_event();
// Ends this process as one that did not catch the event would end.
[[noreturn]] void end_by_console_event(int signal_number);

}  // namespace testrun

#include "runner/supervision/supervisor_console_events.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace testrun {
namespace {

std::atomic<int> g_pending{0};

HANDLE event() {
  // Manual reset: the loop that takes the event resets it.
  static const HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return made;
}

// Runs on a thread the system starts for the event.
BOOL WINAPI on_console_event(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
    return FALSE;
  int none = 0;
  (void)g_pending.compare_exchange_strong(none, type == CTRL_C_EVENT ? SIGINT : SIGBREAK);
  SetEvent(event());
  return TRUE;
}

}  // namespace

void catch_console_events() {
  (void)event();
  (void)SetConsoleCtrlHandler(on_console_event, TRUE);
}

void release_console_events() {
  (void)SetConsoleCtrlHandler(on_console_event, FALSE);
}

void* console_event_handle() {
  return event();
}

int take_console_event() {
  ResetEvent(event());
  return g_pending.exchange(0);
}

void end_by_console_event(int) {
  // The status a process that the console's Ctrl-C or Ctrl-Break ended exits with.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace testrun

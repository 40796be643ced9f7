/*
 * Ends processes and groups through POSIX calls and on_exit, which, unlike atexit, passes on the
 * status.
 */
#include "runner/execution/process_end_calls.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testrun {
namespace {

ExitHandler g_handler = nullptr;

void on_exit_call(int status, void*) {
  g_handler(status);
}

}  // namespace

int make_private_dir(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) != 0 ? errno : 0;
}

void kill_group(pid_t group) {
  ::kill(-group, SIGKILL);
}

// pause returns once a signal handler has run, so the loop sleeps again.
void block_forever() {
  for (;;)
    ::pause();
}

void call_at_exit(ExitHandler handler) {
  g_handler = handler;
  ::on_exit(on_exit_call, nullptr);
}

}  // namespace testrun

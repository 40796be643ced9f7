/*
 * Finds a signal's name by a linear search of a constant table; the result is a string literal,
 * valid for the whole run.
 */
#include "runner/core/signal_label.hpp"

#include <csignal>

namespace testrun {

const char* signal_label(int signal_number) {
  struct Named {
    int number;
    const char* name;
  };
  // Built at compile time, so a call from a signal handler meets no initialisation guard, lock or
  // allocation.
  static constexpr Named NAMES[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
      {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
      {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"},
  };
  for (const Named& named : NAMES) {
    if (named.number == signal_number)
      return named.name;
  }
  return nullptr;
}

}  // namespace testrun

#include "runner/execution/death_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include "runner/core/console_track.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/execution/crash_note.hpp"

namespace testrun {
namespace {

void on_death_signal(int signal_number, siginfo_t* info, void* context) {
  end_by_fatal_signal(signal_number, info, context);
}

}  // namespace

void end_by_fatal_signal(int signal_number, const void* info, const void* context,
                         bool overflowed) {
  const auto* details = static_cast<const siginfo_t*>(info);
  // A trap the thread hit (a positive code), or a signal it sent itself (raise, abort).
  const bool own =
      details->si_code > 0 || (details->si_code == SI_TKILL && details->si_pid == ::getpid());
  if (own && in_owning_process())
    note_crash(signal_number, context, overflowed);
  // A report line another thread is writing is counted before the process goes.
  if (in_owning_process())
    hold_console_for_end();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal_number, &dfl, nullptr);
  ::raise(signal_number);
}

void install_death_signal_notes() {
  prepare_crash_notes();
  struct sigaction action {};
  action.sa_sigaction = on_death_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGABRT, SIGFPE, SIGILL})
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace testrun

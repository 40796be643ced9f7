#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// Why a supervised run's test process ended before its report did, as the report and
// standard error tell it.
struct EndCause {
  // What happened to the process: "the test process ended by signal 11 (SIGSEGV)".
  std::string process_text;
  // The test that brought the end about, when that is known, and its own message.
  std::string culprit;
  std::string culprit_text;
  // False when the process already wrote its own line about the cause.
  bool needs_error_line = true;
  // Set when the process ended on an error of the runner's own, which no test caused.
  std::string own_reason;
  // Set when a signal ended the process (not the supervisor's, not one passed on): a
  // crash, whose note names where.
  bool crash = false;

  // The failure message of a test that was running when the process ended: after a
  // crash with the test's source position (`site`, "file:line:column", when known) and
  // the frames of its thread when it was the one the signal ended (`frames`).
  std::string message_for(std::string_view test_name, std::string_view site = {},
                          std::string_view frames = {}) const;
  // The failure message when no test was running.
  std::string message_without_test() const;
};

// What the supervisor saw, most specific first: a test it had killed for running too
// long, a stop before the launcher's timeout, a signal it passed on, an error of the runner's own,
// a test that called exit, else the wait status.
struct EndFacts {
  std::optional<std::string> overran_test;
  std::chrono::seconds kill_after{0};
  // Set when the supervisor stopped the test process before a test launcher's timeout.
  std::optional<std::chrono::seconds> launcher_timeout;
  std::optional<int> interrupted_by;
  std::optional<std::string> exit_test;
  int exit_test_status = 0;
  int wait_status = 0;
  // The signal a dying thread noted it ends the process by (0: none). It comes before the
  // wait status: a death it could not finish first (a SIGKILL, an _exit on another
  // thread) did not bring the end about.
  int noted_signal = 0;
  // An ending of the runner's own: the error it wrote on standard error.
  std::string own_reason;
};

EndCause describe_end(const EndFacts& facts);

}  // namespace testrun

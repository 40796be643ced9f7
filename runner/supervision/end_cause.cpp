#include "runner/supervision/end_cause.hpp"

#include "runner/core/settings_snapshot.hpp"
#include "runner/supervision/process_status.hpp"
#include "runner/supervision/signal_name.hpp"

namespace testrun {

std::string EndCause::message_for(std::string_view test_name, std::string_view site,
                                  std::string_view frames) const {
  if (!culprit.empty() && test_name == culprit)
    return culprit_text;
  std::string message = process_text + " while this test ran";
  if (crash && !site.empty()) {
    message += " at ";
    message += site;
  }
  if (crash && !frames.empty()) {
    message += '\n';
    message += frames;
  }
  return message;
}

std::string EndCause::message_without_test() const {
  return process_text + " while no test ran";
}

EndCause describe_end(const EndFacts& facts) {
  EndCause cause;
  if (facts.overran_test) {
    const std::string seconds = std::to_string(facts.kill_after.count()) + " s";
    cause.process_text = "the test process was killed because test '" + *facts.overran_test +
                         "' ran longer than " + seconds;
    cause.culprit = *facts.overran_test;
    cause.culprit_text = "killed after " + seconds + ": the test ran longer than " +
                         std::string(KILL_AFTER_SETTING) + " allows";
    return cause;
  }
  if (facts.launcher_timeout) {
    cause.process_text = "the test process was stopped shortly before " +
                         std::string(TEST_TIMEOUT_SETTING) + " (" +
                         std::to_string(facts.launcher_timeout->count()) + " s) ran out";
    return cause;
  }
  if (facts.interrupted_by) {
    cause.process_text = "the run was interrupted by " + signal_name(*facts.interrupted_by);
    return cause;
  }
  if (!facts.own_reason.empty()) {
    cause.process_text = "the test process ended on an error of its own: " + facts.own_reason;
    cause.own_reason = facts.own_reason;
    cause.needs_error_line = false;  // it wrote the error itself
    return cause;
  }
  if (facts.exit_test) {
    const std::string call = "exit(" + std::to_string(facts.exit_test_status) + ")";
    cause.process_text =
        "the test process ended because test '" + *facts.exit_test + "' called " + call;
    cause.culprit = *facts.exit_test;
    cause.culprit_text = "the test called " + call;
    cause.needs_error_line = false;  // the exit guard named it already
    return cause;
  }
  // A signal a dying thread noted (POSIX only, where a process that signal killed has
  // that very wait status) comes before whatever death overtook it.
  const int status = facts.noted_signal > 0 ? facts.noted_signal : facts.wait_status;
  cause.process_text = process_end_text(status);
  // Ended by a signal (POSIX) or an exception (Windows): a crash, whose note names where.
  cause.crash = !exited_on_its_own(status);
  return cause;
}

}  // namespace testrun

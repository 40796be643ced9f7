/*
 * Runs the session-start hook as a child process in a temporary home and checks whether it
 * announces an auto-pick. Each check takes the environment lock, points ZOR_HOME at its home,
 * builds a command with a JSON payload on standard input, runs it and searches the captured
 * output. One check demands the announcement; the other three demand that neither the tag on
 * standard output nor the word on standard error appears. A failed assertion leaves the check
 * through abort_test.
 */
#include "tests/auto_pick_integration.hpp"

#include "runner/execution/abort.hpp"
#include "tests/env_lock.hpp"
#include "tests/env_var_guard.hpp"
#include "tests/failed_result.hpp"
#include "tests/hook_command.hpp"
#include "tests/hook_run.hpp"
#include "tests/suite_source.hpp"
#include "tests/temp_home.hpp"
#include "tests/text_search.hpp"
#include "tests/write_live_session.hpp"

namespace testrun {
namespace {

// Aborts only when the run itself yields an error. The exit status is part of the outcome and is
// left to the caller.
HookOutcome run_hook_or_abort(const HookCommand& command, SourceSite site) {
  Expected<HookOutcome, StepError> outcome = run_hook_command(command);
  if (!outcome.ok()) {
    abort_test("failed to run vesk plugin-session-start: " + outcome.error().rendering(), site);
  }
  return std::move(outcome.value());
}

bool contains(std::string_view text, std::string_view part) {
  return contains_text(text, part);
}

// The command of a check in which the hook must not auto-pick: the tag it must not print
// and the word its standard error must not hold are looked for while its outputs are read.
HookCommand rejecting_hook_command(const std::string& home) {
  HookCommand command = hook_command(home);
  // The word is part of the tag, so watching standard error for the word also catches the whole
  // tag there.
  command.watch_stdout(std::string(AUTO_PICK_TAG)).watch_stderr(std::string(AUTO_PICK_WORD));
  return command;
}

}  // namespace

// The id is inserted as it stands, without JSON escaping, so it must hold no quote, backslash or
// control character.
std::string clear_payload(std::string_view session_id) {
  return R"({"source":"clear","session_id":")" + std::string(session_id) + R"("})";
}

std::optional<std::string> find_envelope_line(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a carriage return in front of a line feed is cut; one at the very end of a text without
    // a line feed stays in the line.
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    // Both markers must be on the same line. The second is searched without its angle brackets, so
    // a line that writes them in another form is still found and can be shown in the caller's
    // message.
    if (contains(line, "hookSpecificOutput") && contains(line, "zor-live-auto-pick")) {
      return std::string(line);
    }
    // This has to come before the prefix is removed: npos + 1 wraps to 0, which would remove
    // nothing and repeat the last line forever.
    if (end == std::string_view::npos)
      break;
    // For "a\nb", end is 1 and two bytes go, leaving "b". After a final line feed nothing is left
    // and the loop ends.
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// Each check acquires the lock, its home and the ZOR_HOME guard in that order; scope
// releases them in reverse, also when an assertion aborts.

void emits_auto_pick_on_clean_startup() {
  const EnvLockHolder lock = ENV_LOCK.acquire();
  // The site numbers are literals passed on to the abort, so they do not follow when lines in this
  // function move.
  const TempHome home = expect_ok(TempHome::create(), registered_site(142, 35));
  // Declared last so that it is released first: ZOR_HOME gets its old value back while the home
  // still exists and the lock is still held.
  const EnvVarGuard guard = EnvVarGuard::set(home.path());
  HookCommand command = hook_command(home.path());
  command.set_stdin(std::string(STARTUP_PAYLOAD));
  HookOutcome outcome = run_hook_or_abort(command, registered_site(150, 10));

  // Checked before the output, so that a failed run is reported with its status and standard error
  // and not as a missing envelope.
  if (!outcome.status.success()) {
    abort_test("vesk plugin-session-start exited non-zero: status=" + outcome.status.render() +
                   " stderr=" + std::string(outcome.stderr_text()),
               registered_site(155, 5));
  }
  const std::optional<std::string> line = find_envelope_line(outcome.stdout_text());
  if (!line) {
    abort_test(
        "expected stdout to contain a hookSpecificOutput line with <zor-live-auto-pick>; got "
        "stdout:\n" +
            std::string(outcome.stdout_text()) + "\nstderr:\n" + std::string(outcome.stderr_text()),
        registered_site(170, 13));
  }
  // Looks in the envelope line alone, not in all of standard output. The text has no space after
  // the colon, so the hook must print compact JSON.
  if (!contains(*line, R"("hookEventName":"SessionStart")")) {
    abort_test("envelope must carry SessionStart hookEventName; got: " + *line,
               registered_site(177, 5));
  }
  // Not covered by find_envelope_line, which leaves out the angle brackets; here they must appear
  // literally.
  if (!contains(*line, AUTO_PICK_TAG)) {
    abort_test("envelope must contain <zor-live-auto-pick> tag; got: " + *line,
               registered_site(182, 5));
  }
}

void rejects_mireth_wrapper_agent_type() {
  const EnvLockHolder lock = ENV_LOCK.acquire();
  const TempHome home = expect_ok(TempHome::create(), registered_site(196, 35));
  const EnvVarGuard guard = EnvVarGuard::set(home.path());
  HookCommand command = rejecting_hook_command(home.path());
  // Differs from the startup payload only in its agent_type field, so that field alone must turn
  // off the announcement that a clean startup requires.
  command.set_stdin(std::string(WRAPPER_PAYLOAD));
  HookOutcome outcome = run_hook_or_abort(command, registered_site(204, 10));

  // The full text is taken out of the outcome only on the failing path, where the abort ends the
  // check and nothing reads it again.
  if (outcome.stdout_contains(AUTO_PICK_TAG)) {
    abort_test("mireth-wrapper session must NOT emit <zor-live-auto-pick>; got stdout:\n" +
                   outcome.take_stdout_text(),
               registered_site(214, 5));
  }
  if (outcome.stderr_contains(AUTO_PICK_WORD)) {
    abort_test("mireth-wrapper rejection must be SILENT on stderr; got stderr:\n" +
                   outcome.take_stderr_text(),
               registered_site(221, 5));
  }
}

void rejects_silently_when_handoff_child() {
  const EnvLockHolder lock = ENV_LOCK.acquire();
  const TempHome home = expect_ok(TempHome::create(), registered_site(239, 35));
  const EnvVarGuard guard = EnvVarGuard::set(home.path());
  HookCommand command = rejecting_hook_command(home.path());
  // The payload is the one that must produce an announcement in the clean startup check; the
  // variable is the only difference.
  command.set_env("VESK_HANDOFF_CHILD", "1").set_stdin(std::string(STARTUP_PAYLOAD));
  HookOutcome outcome = run_hook_or_abort(command, registered_site(248, 10));

  if (outcome.stdout_contains(AUTO_PICK_TAG)) {
    abort_test("VESK_HANDOFF_CHILD=1 must reject <zor-live-auto-pick> emission; got stdout:\n" +
                   outcome.take_stdout_text(),
               registered_site(253, 5));
  }
  if (outcome.stderr_contains(AUTO_PICK_WORD)) {
    abort_test("VESK_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\n" +
                   outcome.take_stderr_text(),
               registered_site(258, 5));
  }
}

void coexists_with_morvantel_reorientation_on_clear() {
  const EnvLockHolder lock = ENV_LOCK.acquire();
  const TempHome home = expect_ok(TempHome::create(), registered_site(279, 35));
  const EnvVarGuard guard = EnvVarGuard::set(home.path());
  // Must come before the hook runs, so that the home already holds a session for the id that the
  // variable and the payload both name.
  write_live_session(home.path(), std::string(FIXTURE_ID), std::string(TEST_SESSION_ID));
  HookCommand command = rejecting_hook_command(home.path());
  command.set_env("VESK_SESSION_ID", std::string(TEST_SESSION_ID))
      .set_env("ZOR_TRAMPOLINE_GUARD", "1")
      .set_stdin(clear_payload(TEST_SESSION_ID));
  HookOutcome outcome = run_hook_or_abort(command, registered_site(301, 10));

  // Whether the reorientation block is printed is the hook's business; only the auto-pick
  // path must stay out of it.
  if (outcome.stdout_contains(AUTO_PICK_TAG)) {
    abort_test(
        "source=clear must NOT emit <zor-live-auto-pick> (disjointness with reorientation "
        "path); got stdout:\n" +
            outcome.take_stdout_text(),
        registered_site(306, 5));
  }
  // Other text on standard error is allowed; only the auto-pick word fails the check.
  if (outcome.stderr_contains(AUTO_PICK_WORD)) {
    abort_test("source=clear path must be SILENT on auto-pick stderr; got stderr:\n" +
                   outcome.take_stderr_text(),
               registered_site(323, 5));
  }
}

}  // namespace testrun

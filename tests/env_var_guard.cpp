/*
 * Swaps ZOR_HOME for the length of a check: set remembers the old value and the destructor puts it
 * back, with failures turned into aborts that carry the system's error text.
 */
#include "tests/env_var_guard.hpp"

#include <exception>

#include "runner/core/environment.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/quoted_text.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/report_abort.hpp"
#include "tests/process_env.hpp"

namespace testrun {

std::string set_env_failure_message(std::string_view name, std::string_view value,
                                    int error_number) {
  return "failed to set environment variable `" + quoted_text(name) + "` to `" +
         quoted_text(value) + "`: " + render_os_error(error_number);
}

std::string remove_env_failure_message(std::string_view name, int error_number) {
  return "failed to remove environment variable `" + quoted_text(name) +
         "`: " + render_os_error(error_number);
}

EnvVarGuard EnvVarGuard::set(const std::string& home) {
  // Read before the variable is changed, or the guard would later restore its own value.
  std::optional<std::string> previous = Environment::process().get(NAME);
  if (const int error = set_process_env(std::string(NAME), home)) {
    abort_test(set_env_failure_message(NAME, home, error));
  }
  return EnvVarGuard(std::move(previous));
}

// Destructors are noexcept by default, and without noexcept(false) the abort thrown below would
// end the process.
EnvVarGuard::~EnvVarGuard() noexcept(false) {
  const std::string name(NAME);
  // An old value that was empty is still a value and is set again; only a missing one leads to
  // removal.
  const int error = previous_ ? set_process_env(name, *previous_) : remove_process_env(name);
  if (error == 0)
    return;
  const std::string message = previous_ ? set_env_failure_message(NAME, *previous_, error)
                                        : remove_env_failure_message(NAME, error);
  // A second throw while unwinding would end the process; report it and let the first
  // abort finish.
  if (std::uncaught_exceptions() > 0) {
    report_abort(message, SourceSite::here().text());
    return;
  }
  abort_test(message);
}

}  // namespace testrun

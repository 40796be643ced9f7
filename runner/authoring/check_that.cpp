/*
 * Builds the failure text for the two matcher checks from strings that the templates in
 * check_that.hpp have already made, and is reached only once a check has failed.
 */
#include "runner/authoring/check_that.hpp"

#include "runner/authoring/check_context.hpp"

namespace testrun::detail {

FailedCheck that_failed(bool fatal, const char* check_text, SourceSite site,
                        const std::string& value, const std::string& expected,
                        const std::string& threw) {
  std::string message =
      std::string(check_text) + " failed\n  value: " + value + "\n  expected: " + expected;
  // Empty means the matcher ran and answered false, so the value and the expectation explain the
  // failure by themselves.
  if (!threw.empty())
    message += "\n  but the matcher threw an exception " + threw;
  return {message + context_lines(), fatal, site};
}

FailedCheck throws_matches_failed(bool fatal, const char* check_text, SourceSite site,
                                  const char* type, const ThrownSeen& thrown,
                                  const std::string& expected, const std::string& threw) {
  std::string message = std::string(check_text) + " failed\n  expected an exception of type " +
                        type + " whose message " + expected;
  // judge_thrown runs the matcher only on a caught exception's message, so threw can be non-empty
  // in this branch alone.
  if (thrown.caught) {
    message += "\n  but its message is " + print_text(thrown.message);
    if (!threw.empty())
      message += "\n  and the matcher threw an exception " + threw;
  } else if (thrown.seen.empty()) {
    message += "\n  but nothing was thrown";
  } else {
    message += "\n  but got an exception " + thrown.seen;
  }
  return {message + context_lines(), fatal, site};
}

}  // namespace testrun::detail

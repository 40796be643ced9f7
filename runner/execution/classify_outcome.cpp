/*
 * Settles a test's outcome in a fixed order: a skip wins, then the payload is weighed against the
 * expected failure, and only a pass is held to the time limit. An empty payload counts as a body
 * that ended without aborting.
 */
#include "runner/execution/classify_outcome.hpp"

#include "runner/execution/debug_quote.hpp"

namespace testrun {
namespace {

TestOutcome by_expectation(const TestDescriptor& test, const std::optional<AbortPayload>& payload) {
  const ExpectedFailure& expected = test.expected_failure;
  if (expected.kind == ExpectedFailure::Kind::No) {
    return payload ? TestOutcome::failed() : TestOutcome::ok();
  }
  if (!payload) {
    std::string where;
    if (!test.source_path.empty()) {
      where = " at " + site_text(test.source_path, test.start_line, test.start_col);
    }
    return TestOutcome::failed_with_message("test did not panic as expected" + where);
  }
  // Kind::Yes accepts any payload, with or without text; past this point expected.message decides.
  if (expected.kind == ExpectedFailure::Kind::Yes)
    return TestOutcome::ok();
  if (!payload->text) {
    return TestOutcome::failed_with_message(
        "expected panic with string value,\n found non-string value: `" + payload->kind +
        "`\n     expected substring: " + debug_quote(expected.message));
  }
  // A case-sensitive substring search: expecting "out of range" passes for "index out of range:
  // 7", and an empty expected.message passes for any text.
  if (payload->text->find(expected.message) != std::string::npos)
    return TestOutcome::ok();
  return TestOutcome::failed_with_message(
      "panic did not contain expected string\n      panic message: " + debug_quote(*payload->text) +
      "\n expected substring: " + debug_quote(expected.message));
}

}  // namespace

TestOutcome classify_outcome(const TestDescriptor& test, const std::optional<AbortPayload>& payload,
                             const std::optional<TimeLimitSettings>& time_limits,
                             std::optional<Duration> exec_time) {
  // A skip decided while the test ran stands whatever the test expected.
  if (payload && payload->skipped)
    return TestOutcome::ignored();
  TestOutcome outcome = by_expectation(test, payload);
  // A slow failure keeps its own message; without limits, enforcement or a measured exec_time, a
  // pass stands.
  if (outcome.kind == TestOutcome::Kind::Ok && time_limits && time_limits->enforce && exec_time &&
      reaches_critical(*time_limits, test, *exec_time)) {
    return TestOutcome::time_limit_exceeded();
  }
  return outcome;
}

}  // namespace testrun

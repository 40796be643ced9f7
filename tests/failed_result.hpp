#pragma once

#include <string_view>
#include <utility>

#include "runner/core/expected.hpp"
#include "runner/execution/abort.hpp"
#include "tests/step_error.hpp"

namespace testrun {

// Opens the abort message of a step that was not expected to fail.
inline constexpr std::string_view FAILED_RESULT_SENTENCE =
    "an operation that was expected to succeed returned an error";

// Aborts with "{FAILED_RESULT_SENTENCE}: {error rendering}" at `site`.
[[noreturn]] void abort_failed_result(const StepError& error, SourceSite site);

// The step's value, or the failed-result abort at `site`.
template <typename T>
T expect_ok(Expected<T, StepError> result, SourceSite site) {
  if (!result.ok())
    abort_failed_result(result.error(), site);
  return std::move(result.value());
}

}  // namespace testrun

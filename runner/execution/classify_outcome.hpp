#pragma once

#include <optional>

#include "runner/core/duration.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/core/time_limits.hpp"
#include "runner/execution/abort.hpp"

namespace testrun {

// Turns what happened to a test body into its outcome: first by the expected failure and
// the abort payload, then, for a pass, by the enforced time limit.
TestOutcome classify_outcome(const TestDescriptor& test, const std::optional<AbortPayload>& payload,
                             const std::optional<TimeLimitSettings>& time_limits,
                             std::optional<Duration> exec_time);

}  // namespace testrun

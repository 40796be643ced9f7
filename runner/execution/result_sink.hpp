#pragma once

#include "runner/core/test_outcome.hpp"

namespace testrun {

// Where a worker hands its test's one result: the run loop's channel for a fresh thread,
// the run's own recording for a reused worker.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void send(CompletedTest result) = 0;
};

}  // namespace testrun

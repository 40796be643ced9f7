/*
 * Describes how one test ended. A TestOutcome pairs a kind with the payload that belongs to it;
 * the static makers fill just that payload and leave the rest empty, so the defaulted comparison
 * covers kind and payload together. A CompletedTest joins the outcome to the test's descriptor,
 * its time and its output.
 */
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/duration.hpp"
#include "runner/core/page_buffer.hpp"
#include "runner/core/test_descriptor.hpp"

namespace testrun {

struct TestOutcome {
  enum class Kind { Ok, Failed, FailedWithMessage, Ignored, Benchmarked, TimeLimitExceeded };

  Kind kind = Kind::Ok;
  std::string message;                // FailedWithMessage only
  std::vector<double> bench_samples;  // Benchmarked only: nanoseconds per iteration

  static TestOutcome ok() { return {Kind::Ok, {}, {}}; }
  static TestOutcome failed() { return {Kind::Failed, {}, {}}; }
  static TestOutcome failed_with_message(std::string m) {
    return {Kind::FailedWithMessage, std::move(m), {}};
  }
  static TestOutcome ignored() { return {Kind::Ignored, {}, {}}; }
  static TestOutcome time_limit_exceeded() { return {Kind::TimeLimitExceeded, {}, {}}; }
  static TestOutcome benchmarked(std::vector<double> samples) {
    return {Kind::Benchmarked, {}, std::move(samples)};
  }

  // Ignored and Benchmarked are no failures, and neither is a kind added later until it is listed
  // here.
  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
  friend bool operator==(const TestOutcome&, const TestOutcome&) = default;
};

// The record a worker sends once per started test.
struct CompletedTest {
  std::size_t run_index = 0;
  TestDescriptor descriptor;
  TestOutcome outcome;
  std::optional<Duration> exec_time;
  PageBuffer captured_output;  // raw bytes
};

}  // namespace testrun

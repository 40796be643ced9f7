/*
 * Builds the small registries that the selection tests work on. plain_test makes an integration
 * test whose body returns an empty result, the two registry functions arrange such tests in a
 * fixed order, and names_of reduces a selection to its names for comparison. Tests spell out these
 * names and their order, so a change here must be matched there.
 */
#pragma once

#include <string>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/bencher.hpp"

namespace testrun::selftest {

inline TestDescriptor plain_test(std::string name) {
  TestDescriptor test;
  test.name = std::move(name);
  test.kind = TestKind::Integration;
  test.body = [] { return TestResult{}; };
  return test;
}

// The suite's four names, in registry order.
inline std::vector<TestDescriptor> suite_registry() {
  return {plain_test("coexists_with_morvantel_reorientation_on_clear"),
          plain_test("emits_auto_pick_on_clean_startup"),
          plain_test("rejects_mireth_wrapper_agent_type"),
          plain_test("rejects_silently_when_handoff_child")};
}

// A registry with one of each special kind after two plain tests.
inline std::vector<TestDescriptor> mixed_registry() {
  TestDescriptor ignored = plain_test("ignored_probe");
  ignored.ignore = true;
  ignored.ignore_message = "not today";
  TestDescriptor must_fail = plain_test("must_fail_probe");
  must_fail.expected_failure = ExpectedFailure::yes();
  TestDescriptor must_fail_with = plain_test("must_fail_with_text_probe");
  must_fail_with.expected_failure = ExpectedFailure::with_message("boom");
  TestDescriptor bench = plain_test("timing_probe");
  // A benchmark has bench set in place of a body.
  bench.body = nullptr;
  bench.bench = [](testrun::Bencher&) {};
  // Positions matter too: selection tests read index 1 as the ignored test, 3 as the one expecting
  // "boom" and 5 as the benchmark.
  return {plain_test("alpha"), ignored, must_fail, must_fail_with, plain_test("omega"), bench};
}

inline std::vector<std::string> names_of(const std::vector<TestDescriptor>& tests) {
  std::vector<std::string> names;
  for (const TestDescriptor& test : tests) {
    names.push_back(test.name);
  }
  return names;
}

}  // namespace testrun::selftest

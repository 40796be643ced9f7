/*
 * Wraps the four hook checks in test descriptors that a runner can list and call. integration_test
 * fills in one descriptor per check, and auto_pick_registry keeps them in a single vector.
 */
#include "tests/auto_pick_registry.hpp"

#include <cstddef>
#include <string>

#include "tests/auto_pick_integration.hpp"
#include "tests/suite_source.hpp"

namespace testrun {
namespace {

// Line and columns are where each name stands in the suite's source as registered; they
// are passed on unchanged, never recomputed.
TestDescriptor integration_test(std::string name, std::size_t line, std::size_t start_col,
                                std::size_t end_col, void (*check)()) {
  TestDescriptor test;
  test.name = std::move(name);
  test.source_path = std::string(SUITE_SOURCE_PATH);
  test.start_line = line;
  test.start_col = start_col;
  test.end_line = line;
  // The end column is one past the name: 32 characters from column 4 end at 36.
  test.end_col = end_col;
  test.kind = TestKind::Integration;
  // Returning nullopt means the check passed; a failure leaves check() as an abort and never
  // reaches that line.
  test.body = [check]() -> TestResult {
    check();
    return std::nullopt;
  };
  return test;
}

}  // namespace

const std::vector<TestDescriptor>& auto_pick_registry() {
  // Built on the first call and then shared, so the returned reference stays valid. Nothing sorts
  // the entries: put a new one in its place by name.
  static const std::vector<TestDescriptor> registry{
      integration_test("coexists_with_morvantel_reorientation_on_clear", 277, 4, 50,
                       coexists_with_morvantel_reorientation_on_clear),
      integration_test("emits_auto_pick_on_clean_startup", 140, 4, 36,
                       emits_auto_pick_on_clean_startup),
      integration_test("rejects_mireth_wrapper_agent_type", 194, 4, 37,
                       rejects_mireth_wrapper_agent_type),
      integration_test("rejects_silently_when_handoff_child", 237, 4, 39,
                       rejects_silently_when_handoff_child),
  };
  return registry;
}

}  // namespace testrun

/*
 * Turns a descriptor into an ignored result without running it, clearing body and bench on its own
 * copy before moving that in.
 */
#include "runner/reports/report_writer.hpp"

namespace testrun {

CompletedTest not_run_result(TestDescriptor test, std::string_view reason) {
  test.ignore = true;
  test.ignore_message = std::string(reason);
  test.body = nullptr;
  test.bench = nullptr;
  return CompletedTest{0, std::move(test), TestOutcome::ignored(), std::nullopt, {}};
}

}  // namespace testrun

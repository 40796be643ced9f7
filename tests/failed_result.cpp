/*
 * Joins the fixed sentence and the step's error text, then aborts at the given site.
 */
#include "tests/failed_result.hpp"

#include <string>

namespace testrun {

void abort_failed_result(const StepError& error, SourceSite site) {
  std::string message(FAILED_RESULT_SENTENCE);
  message += ": ";
  message += error.rendering();
  abort_test(message, site);
}

}  // namespace testrun

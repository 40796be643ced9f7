#include "runner/authoring/test_body.hpp"

#include <cxxabi.h>

#include <exception>
#include <string>

#include "runner/authoring/check.hpp"
#include "runner/authoring/failed_checks.hpp"
#include "runner/core/forced_unwind.hpp"
#include "runner/execution/abort.hpp"

namespace testrun::detail {

TESTRUN_CATCHES_FORCED_UNWIND
TestResult run_test_body(const std::function<void()>& body, BodySite site) {
  std::size_t failed = 0;
  {
    FailedCheckScope scope(failed);
    try {
      body();
    } catch (TestAbort&) {
      throw;
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      const SourceSite test_site{site.file, static_cast<std::uint32_t>(site.line),
                                 static_cast<std::uint32_t>(site.column)};
      abort_test("uncaught exception " + current_exception_text(), test_site);
    }
  }
  if (failed == 0)
    return std::nullopt;
  return std::to_string(failed) + (failed == 1 ? " check failed" : " checks failed");
}

}  // namespace testrun::detail

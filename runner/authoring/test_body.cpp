#include "runner/authoring/test_body.hpp"

#include <cxxabi.h>

#include <exception>
#include <optional>
#include <string>

#include "runner/authoring/check.hpp"
#include "runner/authoring/failed_checks.hpp"
#include "runner/authoring/sections.hpp"
#include "runner/core/forced_unwind.hpp"
#include "runner/execution/abort.hpp"

namespace testrun::detail {
namespace {

SourceSite test_site(BodySite site) {
  return {site.file, static_cast<std::uint32_t>(site.line),
          static_cast<std::uint32_t>(site.column)};
}

// One pass of the body; an exception that escapes it becomes an abort at the test's own
// position.
TESTRUN_CATCHES_FORCED_UNWIND
void run_pass(const std::function<void()>& body, BodySite site) {
  try {
    body();
  } catch (TestAbort&) {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    abort_test("uncaught exception " + current_exception_text(), test_site(site));
  }
}

}  // namespace

TestResult run_test_body(const std::function<void()>& body, BodySite site) {
  std::size_t failed = 0;
  // The first abort of any pass decides the test's failure; the passes after it still run,
  // so that every leaf section is tried.
  std::optional<TestAbort> first_abort;
  std::string unsettled;
  {
    FailedCheckScope scope(failed);
    SectionTracker sections;
    const SectionTrackerScope tracking(sections);
    do {
      sections.begin_pass();
      try {
        run_pass(body, site);
      } catch (TestAbort& abort) {
        if (!abort.payload().skipped) {
          if (!first_abort)
            first_abort.emplace(std::move(abort));
          continue;
        }
        // A skip ends the test at once, but does not hide a failure before it.
        if (!first_abort && failed == 0)
          throw;
        break;
      }
    } while (sections.another_pass());
    unsettled = sections.unsettled();
  }
  // A body stopped by the bound on its passes fails for that above all: it says why the
  // test ended, whatever its passes did.
  if (!unsettled.empty())
    abort_test(std::move(unsettled), test_site(site));
  if (first_abort)
    throw std::move(*first_abort);
  if (failed == 0)
    return std::nullopt;
  return std::to_string(failed) + (failed == 1 ? " check failed" : " checks failed");
}

}  // namespace testrun::detail

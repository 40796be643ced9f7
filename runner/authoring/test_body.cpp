#include "runner/authoring/test_body.hpp"

#include <cxxabi.h>

#include <exception>
#include <string>

#include "runner/authoring/check.hpp"
#include "runner/execution/abort.hpp"

namespace testrun::detail {
namespace {

thread_local std::size_t* t_failed_checks = nullptr;

// Restores the counter of an enclosing body (a test body run by another body's thread).
class FailedCheckScope {
 public:
  explicit FailedCheckScope(std::size_t& count) : previous_(t_failed_checks) {
    t_failed_checks = &count;
  }
  ~FailedCheckScope() { t_failed_checks = previous_; }
  FailedCheckScope(const FailedCheckScope&) = delete;
  FailedCheckScope& operator=(const FailedCheckScope&) = delete;

 private:
  std::size_t* previous_;
};

}  // namespace

bool note_failed_check() {
  if (t_failed_checks == nullptr)
    return false;
  ++*t_failed_checks;
  return true;
}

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

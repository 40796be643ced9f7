#include "runner/authoring/check.hpp"

#include <cxxabi.h>
#include <pthread.h>

#include <exception>
#include <typeinfo>

#include "runner/authoring/failed_checks.hpp"
#include "runner/core/thread_id.hpp"
#include "runner/execution/demangle.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/execution/unowned_failures.hpp"

namespace testrun::detail {
namespace {

// A failed non-fatal check is written in the shape of an abort message, under its own
// word, so that it stands in the test's output where it happened.
void report_or_abort(bool fatal, const std::string& message, SourceSite site) {
  if (!fatal && note_failed_check()) {
    std::string name = current_thread_name();
    if (name.empty())
      name = "<unnamed>";
    write_to_test_output("\nthread '" + name + "' (" + std::to_string(current_thread_id()) +
                         ") check failed at " + site.text() + ":\n" + message + "\n");
    return;
  }
  // A thread no running test owns: the failure fails the run, and a non-fatal check
  // goes on as it would in a test.
  if (on_unowned_thread()) {
    report_unowned_failure(fatal ? "panicked" : "check failed", message, site.text());
    if (!fatal)
      return;
    // A fatal check ends the thread alone: a helper's start catches the abort; a plain
    // thread has no frame of the runner's below it, where an exception would end the
    // process, so it is ended where it stands (its objects unwound).
    if (current_identity().life != nullptr)
      throw TestAbort(AbortPayload{message, "text"});
    pthread_exit(nullptr);
  }
  abort_test(message, site);
}

}  // namespace

void check_failed(bool fatal, const char* check_text, SourceSite site, const std::string* left,
                  const std::string* right) {
  std::string message = std::string(check_text) + " failed";
  if (left != nullptr && right != nullptr) {
    message += "\n  left:  " + *left;
    message += "\n  right: " + *right;
  }
  report_or_abort(fatal, message, site);
}

// "of type T: what()" for the exception being handled; "of type T" when it is no
// std::exception.
std::string current_exception_text() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  std::string text = "of type " + (type != nullptr ? demangle(type->name()) : "<unknown>");
  try {
    throw;
  } catch (const std::exception& error) {
    text += ": ";
    text += error.what();
  } catch (...) {
  }
  return text;
}

void throws_failed(bool fatal, const char* check_text, const char* expected_type,
                   const std::string& seen, SourceSite site) {
  report_or_abort(
      fatal,
      std::string(check_text) + " failed\n  expected an exception of type " + expected_type +
          "\n  " +
          (seen.empty() ? std::string("but nothing was thrown") : "but got an exception " + seen),
      site);
}

void nothrow_failed(bool fatal, const char* check_text, const std::string& seen, SourceSite site) {
  report_or_abort(fatal, std::string(check_text) + " failed\n  it threw an exception " + seen,
                  site);
}

}  // namespace testrun::detail

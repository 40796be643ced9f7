#include "runner/authoring/check.hpp"

#include <cxxabi.h>
#include <pthread.h>

#include <csignal>
#include <exception>
#include <typeinfo>

#include "runner/authoring/check_context.hpp"
#include "runner/authoring/failed_checks.hpp"
#include "runner/authoring/sections.hpp"
#include "runner/core/forced_unwind.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/core/thread_id.hpp"
#include "runner/execution/demangle.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/execution/unowned_failures.hpp"

#ifdef SIGTRAP
#define TESTRUN_TRAP_SIGNAL SIGTRAP
#else
#define TESTRUN_TRAP_SIGNAL SIGABRT
#endif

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

void FailedCheck::report() const {
  report_or_abort(fatal, message, site);
}

FailedCheck check_failed(bool fatal, const char* check_text, SourceSite site,
                         const std::string* left, const std::string* right) {
  std::string message = std::string(check_text) + " failed";
  if (left != nullptr && right != nullptr) {
    message += "\n  left:  " + *left;
    message += "\n  right: " + *right;
  }
  message += context_lines();
  return {std::move(message), fatal, site};
}

bool break_on_failure() {
  static const bool on = [] {
    const std::optional<std::string>& value = process_settings().break_on_failure;
    return value && !value->empty() && *value != "0";
  }();
  return on;
}

void raise_trap() {
  std::raise(TESTRUN_TRAP_SIGNAL);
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

FailedCheck throws_failed(bool fatal, const char* check_text, const char* expected_type,
                          const std::string& seen, SourceSite site) {
  return {
      std::string(check_text) + " failed\n  expected an exception of type " + expected_type +
          "\n  " +
          (seen.empty() ? std::string("but nothing was thrown") : "but got an exception " + seen) +
          context_lines(),
      fatal, site};
}

FailedCheck nothrow_failed(bool fatal, const char* check_text, const std::string& seen,
                           SourceSite site) {
  return {std::string(check_text) + " failed\n  it threw an exception " + seen + context_lines(),
          fatal, site};
}

TESTRUN_CATCHES_FORCED_UNWIND
std::string exception_escaping(void (*run)(void*), void* expression) {
  try {
    run(expression);
  } catch (const TestAbort&) {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    return current_exception_text();
  }
  return {};
}

TESTRUN_CATCHES_FORCED_UNWIND
FailedCheck check_throws(bool fatal, const char* check_text, SourceSite site,
                         const std::string_view* wanted, void (*run)(void*), void* expression) {
  std::string seen;
  try {
    run(expression);
  } catch (const TestAbort&) {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& error) {
    if (wanted == nullptr || std::string_view(error.what()).find(*wanted) != std::string::npos)
      return {};
    seen = current_exception_text();
  } catch (...) {
    if (wanted == nullptr)
      return {};
    seen = current_exception_text();
  }
  std::string message = std::string(check_text) + " failed\n  expected an exception";
  if (wanted != nullptr)
    message += " whose message contains " + print_text(*wanted);
  message += seen.empty() ? "\n  but nothing was thrown" : "\n  but got an exception " + seen;
  return {message + context_lines(), fatal, site};
}

void fail_test(std::string_view message, SourceSite site) {
  // FAIL is a call, not a statement: the trap stops one frame below the test's line.
  if (break_on_failure())
    TESTRUN_DETAIL_TRAP();
  abort_test(std::string(message) + context_lines(), site);
}

void skip_test(std::string reason, SourceSite site) {
  if (current_section_tracker() == nullptr) {
    // Only the body's own thread can end the test; elsewhere the skip is a fault.
    abort_test("SKIP(" + print_text(reason) + ") outside a test's own thread", site);
  }
  throw TestAbort(AbortPayload{std::move(reason), "text", true});
}

}  // namespace testrun::detail

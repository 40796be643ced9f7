#include "runner/execution/capture_hooks.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "runner/core/console_write.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/abort_payload.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/capture_streams.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void capture_aware_terminate() {
  // A child a test forked terminates as it would without the frame: the locks below may
  // have been held by its parent's threads at the fork, and the report is not its own.
  if (!in_owning_process()) {
    if (g_previous_terminate != nullptr)
      g_previous_terminate();
    std::abort();
  }
  lock_console_for_good();
  CaptureBuffer* const target = current_capture_target();
  set_capture_target(nullptr);
  std::string captured;
  if (target && target->try_copy(captured)) {
    // A supervising process shows it with the test's failure; standard output may be
    // a document that stray bytes would break.
    if (ProcessEndObserver* observer = process_end_observer()) {
      const std::string* test_name = current_identity().test_name;
      observer->test_output(test_name != nullptr ? *test_name : std::string(), captured);
    } else {
      write_fd_all(STDOUT_FILENO, captured);
    }
  }

  const std::exception_ptr error = std::current_exception();
  if (!error) {
    report_abort("terminate called without an active exception", current_test_site());
  } else {
    bool already_reported = false;
    try {
      std::rethrow_exception(error);
    } catch (const TestAbort&) {
      already_reported = true;  // the abort primitive wrote its message where it happened
    } catch (...) {
    }
    if (!already_reported) {
      report_abort(payload_text(payload_of(error)), current_test_site());
    }
  }
  std::abort();
}

}  // namespace

void install_capture_hooks() {
  install_stream_dispatch();
  g_previous_terminate = std::set_terminate(capture_aware_terminate);
}

void remove_capture_hooks() {
  std::set_terminate(g_previous_terminate);
  g_previous_terminate = nullptr;
}

}  // namespace testrun

#pragma once

#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "runner/execution/abort.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/stack_overflow.hpp"

namespace testrun {

namespace detail {
void report_escaped_exception(std::exception_ptr error, const std::string& site);
}

// Starts a thread that inherits the calling thread's capture target, so that what it
// prints lands in the calling test's captured output. An abort on the thread (a failed
// check or an escaping exception) is reported into that output and ends the thread only;
// it does not change the test's outcome. Threads started with plain std::thread do NOT
// inherit the capture target: they print to the console.
template <class F>
std::thread spawn_thread(F&& body) {
  return std::thread([target = current_capture_target(), site = current_test_site(),
                      body = std::forward<F>(body)]() mutable {
    set_capture_target(target);
    set_current_test_site(site);
    StackOverflowGuard guard;
    try {
      body();
    } catch (const TestAbort&) {
      // Already reported where it happened.
    } catch (...) {
      detail::report_escaped_exception(std::current_exception(), site);
    }
    set_capture_target(nullptr);
  });
}

}  // namespace testrun

// Runs one test, chosen by the first argument, through start_test with capture on, then
// writes its captured output and outcome to standard output.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "runner/execution/abort.hpp"
#include "runner/execution/capture_hooks.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/start_test.hpp"
#include "runner/execution/thread_identity.hpp"

namespace {

using testrun::TestResult;

// Recurses until the stack runs out; the volatile limit hides that from the compiler.
volatile int g_depth_limit = 1 << 30;
int recurse(int depth) {
  // At least 512 bytes go on the stack per call, and volatile keeps the buffer from being
  // optimized away.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_depth_limit)
    return frame[0];
  // Reading frame after the inner call returns means this is no tail call, so it cannot be turned
  // into a loop that uses no stack.
  return recurse(depth + 1) + frame[0];
}

testrun::TestBody body_for(const std::string& mode) {
  if (mode == "terminate") {
    return [] {
      std::cout << "printed before";
      std::terminate();
      return TestResult{};
    };
  }
  if (mode == "escape") {
    return [] {
      std::cout << "test output";
      // Nothing catches the exception inside the new thread, so std::terminate runs there and the
      // return below is not reached.
      std::thread([] { throw std::runtime_error("escaped"); }).join();
      return TestResult{};
    };
  }
  if (mode == "overflow") {
    return [] {
      std::cout << "deep";
      return TestResult{std::to_string(recurse(0))};
    };
  }
  return []() -> TestResult {
    std::cout << "x";
    // There is no return after this call, so the lambda relies on abort_test leaving by other
    // means than returning.
    testrun::abort_test("boom", testrun::SourceSite{"probe.cpp", 1, 2});
  };
}

}  // namespace

int main(int argc, char** argv) {
  // "abort" matches no branch of body_for and so takes its last lambda, as would an unknown mode;
  // the test is then named "abort_test".
  const std::string mode = argc > 1 ? argv[1] : "abort";
  testrun::mark_runner_thread();
  testrun::install_stack_overflow_handler();
  testrun::StackOverflowGuard guard;
  testrun::install_capture_hooks();

  testrun::TestDescriptor test;
  test.name = mode + "_test";
  test.source_path = "probe.cpp";
  test.start_line = 10;
  test.start_col = 4;
  test.body = body_for(mode);
  auto channel = std::make_shared<testrun::CompletionChannel>();
  auto handle = testrun::start_test({}, false, 0, test, channel);
  testrun::CompletedTest result = channel->receive();
  if (handle)
    testrun::finish_worker(*handle);
  testrun::remove_capture_hooks();

  // The brackets mark where the captured text begins and ends. The report goes out through write,
  // past the buffers of std::cout and stdio.
  const std::string report = "[" + result.captured_output.str() +
                             "] failed=" + (result.outcome.is_failure() ? "yes" : "no") + "\n";
  (void)!write(STDOUT_FILENO, report.data(), report.size());
  return 0;
}

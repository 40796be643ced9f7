#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "runner/execution/abort.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/report_abort.hpp"

namespace hook_test {

// What a body did when run the way a worker runs it: on a thread of its own, with its
// output captured.
struct CapturedRun {
  bool aborted = false;
  std::string output;
  pid_t tid = 0;
};

inline CapturedRun run_captured(const std::function<void()>& body) {
  // Every run sees the first-abort note, so expected texts do not depend on test order.
  testrun::reset_first_abort_for_testing();
  CapturedRun result;
  auto buffer = std::make_shared<testrun::CaptureBuffer>();
  std::thread([&] {
    const testrun::CaptureTargetScope capture(buffer.get());
    result.tid = gettid();
    try {
      body();
    } catch (const testrun::TestAbort&) {
      result.aborted = true;
    }
  }).join();
  result.output = buffer->copy();
  return result;
}

// The whole captured text of one abort at `site` on an unnamed thread.
inline std::string abort_text(pid_t tid, std::string_view site, std::string_view message) {
  return "\nthread '<unnamed>' (" + std::to_string(tid) + ") panicked at " + std::string(site) +
         ":\n" + std::string(message) +
         "\nnote: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";
}

}  // namespace hook_test

#pragma once

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "runner/execution/capture.hpp"

namespace testrun {

class TestLife;  // runner/execution/thread_identity.hpp

namespace detail {
// What a thread started by spawn_thread takes over from the thread that starts it.
struct SpawnedFrom {
  std::shared_ptr<CaptureBuffer> capture_target;
  std::string test_site;
  std::shared_ptr<TestLife> life;  // of the test the starting thread works for, if any
};
SpawnedFrom spawning_thread();
// Runs the body (`call(body)`) on the new thread as a thread started from `from`.
void run_spawned(const SpawnedFrom& from, void (*call)(void*), void* body);
}  // namespace detail

// Starts a thread that inherits the calling thread's capture target, so that what it
// prints lands in the calling test's captured output. An abort on the thread (a failed
// check or an escaping exception) is reported into that output and ends the thread only;
// it does not change the test's outcome. Once the test has ended, a failure there is
// written to standard error instead and fails the run. Threads started with plain std::thread do
// NOT inherit the capture target: they print to the console.
template <class F>
std::thread spawn_thread(F&& body) {
  return std::thread([from = detail::spawning_thread(), body = std::forward<F>(body)]() mutable {
    detail::run_spawned(
        from, [](void* raw) { (*static_cast<std::decay_t<F>*>(raw))(); }, &body);
  });
}

}  // namespace testrun

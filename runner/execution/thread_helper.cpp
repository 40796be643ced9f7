/*
 * Carries a test's context over to a thread it starts. spawning_thread runs on the starting thread
 * and collects what to inherit; run_spawned installs it on the new thread, runs the body and
 * reports what escapes.
 */
#include "runner/execution/thread_helper.hpp"

#include <exception>

#include "runner/execution/abort.hpp"
#include "runner/execution/abort_payload.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/execution/unowned_failures.hpp"

namespace testrun::detail {

SpawnedFrom spawning_thread() {
  TestLife* const life = current_identity().life;
  return SpawnedFrom{shared_capture_target(), current_test_site(),
                     life != nullptr ? life->shared_from_this() : nullptr};
}

void run_spawned(const SpawnedFrom& from, void (*call)(void*), void* body) {
  const CaptureTargetScope capture(from.capture_target.get());
  // The identity points into `from`, which must therefore outlive this scope.
  const IdentityScope identity(
      ThreadIdentity{nullptr, &from.test_site, false, from.life.get(), {}});
  StackOverflowGuard guard;
  try {
    call(body);
  } catch (const TestAbort&) {
    // Already reported where it happened.
  } catch (...) {
    const std::string text = payload_text(payload_of(std::current_exception()));
    // Asked when the failure happens, not at the start, as the test may have ended while the body
    // ran.
    if (on_unowned_thread()) {
      report_unowned_failure("panicked", text, from.test_site);
    } else {
      report_abort(text, from.test_site);
    }
  }
}

}  // namespace testrun::detail

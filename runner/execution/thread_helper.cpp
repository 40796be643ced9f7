#include "runner/execution/thread_helper.hpp"

#include <exception>

#include "runner/execution/abort.hpp"
#include "runner/execution/abort_payload.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun::detail {

SpawnedFrom spawning_thread() {
  return SpawnedFrom{shared_capture_target(), current_test_site()};
}

void run_spawned(const SpawnedFrom& from, void (*call)(void*), void* body) {
  const CaptureTargetScope capture(from.capture_target.get());
  const IdentityScope identity(ThreadIdentity{nullptr, &from.test_site, false});
  StackOverflowGuard guard;
  try {
    call(body);
  } catch (const TestAbort&) {
    // Already reported where it happened.
  } catch (...) {
    report_abort(payload_text(payload_of(std::current_exception())), from.test_site);
  }
}

}  // namespace testrun::detail

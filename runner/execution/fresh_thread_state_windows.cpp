#include "runner/execution/fresh_thread_state.hpp"

#include <fenv.h>

namespace testrun {

// Windows threads have no signal mask, alternate stack or cancellation of their own that
// a test could leave changed; the floating-point environment is theirs.
struct FreshThreadState::Native {
  fenv_t floating_point{};
};

FreshThreadState::FreshThreadState() : native_(std::make_unique<Native>()) {
  fegetenv(&native_->floating_point);
}

FreshThreadState::~FreshThreadState() = default;

void FreshThreadState::restore() {
  fesetenv(&native_->floating_point);
}

void FreshThreadState::hold_cancellation() {}

}  // namespace testrun

#include "runner/execution/fresh_thread_state.hpp"

#include <fenv.h>
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include "runner/execution/thread_state_bindings.hpp"

namespace testrun {
namespace {

// A change made where no binding counts it (a shared library's call, a bare system call)
// is found by reading the state anyway once in this many tests.
constexpr unsigned FULL_CHECK_EVERY = 64;

}  // namespace

struct FreshThreadState::Native {
  sigset_t mask{};
  fenv_t floating_point{};
  locale_t locale = LC_GLOBAL_LOCALE;
  int cancel_state = PTHREAD_CANCEL_ENABLE;
  int cancel_type = PTHREAD_CANCEL_DEFERRED;
  cpu_set_t affinity{};
  bool has_affinity = false;
  stack_t alt_stack{};
  bool has_alt_stack = false;
  // The count of changes when the state was last put back, and the tests since the
  // system was last asked.
  std::uint64_t changes_seen = 0;
  unsigned unchecked = 0;
};

FreshThreadState::FreshThreadState() : native_(std::make_unique<Native>()) {
  Native& n = *native_;
  pthread_sigmask(SIG_SETMASK, nullptr, &n.mask);
  fegetenv(&n.floating_point);
  n.locale = uselocale(static_cast<locale_t>(nullptr));
  // Read by setting: there is no query. Set back at once.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &n.cancel_state);
  pthread_setcancelstate(n.cancel_state, nullptr);
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &n.cancel_type);
  pthread_setcanceltype(n.cancel_type, nullptr);
  n.has_affinity = pthread_getaffinity_np(pthread_self(), sizeof n.affinity, &n.affinity) == 0;
  n.has_alt_stack = sigaltstack(nullptr, &n.alt_stack) == 0;
  n.changes_seen = thread_state_changes();
}

FreshThreadState::~FreshThreadState() = default;

void FreshThreadState::restore() {
  Native& n = *native_;
  // None of these calls is a cancellation point. A request that a test left pending with
  // cancellation disabled is acted on at the next test's first cancellation point. The
  // first four are kept in this process's own memory: putting them back asks the system
  // nothing.
  pthread_setcancelstate(n.cancel_state, nullptr);
  pthread_setcanceltype(n.cancel_type, nullptr);
  fesetenv(&n.floating_point);
  uselocale(n.locale);
  if (thread_state_changes() == n.changes_seen && ++n.unchecked < FULL_CHECK_EVERY)
    return;
  n.unchecked = 0;
  if (n.has_affinity) {
    // Set only when a test changed it: setting it, even to what it is, makes the kernel
    // move the thread through its migration thread, a wake-up per test.
    cpu_set_t now;
    if (pthread_getaffinity_np(pthread_self(), sizeof now, &now) != 0 ||
        !CPU_EQUAL(&now, &n.affinity))
      pthread_setaffinity_np(pthread_self(), sizeof n.affinity, &n.affinity);
  }
  if (n.has_alt_stack) {
    // Only an alternate stack that is in use cannot be changed, and a test's own handler
    // has returned by now.
    stack_t alt = n.alt_stack;
    alt.ss_flags &= ~SS_ONSTACK;
    sigaltstack(&alt, nullptr);
  }
  // Last: a signal a test left pending is delivered as it would be on a fresh thread.
  pthread_sigmask(SIG_SETMASK, &n.mask, nullptr);
  n.changes_seen = thread_state_changes();  // the calls above count too
}

void FreshThreadState::hold_cancellation() {
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
}

}  // namespace testrun

#pragma once

// For a function with a `catch (abi::__forced_unwind&)` clause. The unwinding that
// pthread_exit or a cancellation starts carries no exception object, so the clause binds
// its reference to null, which the undefined-behaviour sanitizer reports and ends the
// process on; the clause only rethrows, so the binding is never used.
#if defined(__GNUC__) || defined(__clang__)
#define TESTRUN_CATCHES_FORCED_UNWIND __attribute__((no_sanitize("null")))
#else
#define TESTRUN_CATCHES_FORCED_UNWIND
#endif

#pragma once

// A system call with no C library in between: it answers -errno instead of setting errno,
// is no cancellation point and touches nothing of the calling thread. For code that runs
// in a process sharing this one's memory (the group keeper), where the thread pointer is
// still the thread's that started it: the library's wrappers would write that thread's
// errno, and its cancellation state, from another process.
//
// TESTRUN_BARE_SYSCALL is 1 where it exists (Linux on x86-64 and AArch64), 0 elsewhere.

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#define TESTRUN_BARE_SYSCALL 1
#else
#define TESTRUN_BARE_SYSCALL 0
#endif

#if TESTRUN_BARE_SYSCALL
namespace testrun {

inline long bare_syscall(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
#if defined(__x86_64__)
  long result;
  register long r10 __asm__("r10") = d;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                   : "rcx", "r11", "memory");
  return result;
#else
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
#endif
}

}  // namespace testrun
#endif

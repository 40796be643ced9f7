#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace bench {

// A busy loop the optimiser cannot remove: the same number of iterations costs the same
// CPU time in every program that runs it.
inline std::uint64_t spin(std::uint64_t iterations) {
  std::uint64_t x = 0x9e3779b97f4a7c15u;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    asm volatile("" : "+r"(x));
  }
  return x;
}

// Settings of a generated registry, shared by the runner and the reference suite.
inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

inline std::uint64_t test_count() {
  return env_number("BENCH_TESTS", 10000);
}
inline std::uint64_t spin_iterations() {
  return env_number("BENCH_SPIN", 0);
}
// Every this many tests, one ends the process with abort() (0: none does).
inline std::uint64_t crash_every() {
  return env_number("BENCH_CRASH_EVERY", 0);
}
// Lines of 80 bytes each test prints through printf before failing (0: the test passes).
inline std::uint64_t fail_lines() {
  return env_number("BENCH_FAIL_LINES", 0);
}

// What a failing test prints: `lines` lines of 79 characters and a line end.
inline void print_lines(std::uint64_t lines) {
  static const char LINE[] =
      "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-012345\n";
  static_assert(sizeof LINE == 81);
  for (std::uint64_t i = 0; i < lines; ++i)
    std::fputs(LINE, stdout);
}

}  // namespace bench

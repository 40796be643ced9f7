#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// How the fuzz targets report a broken property: a line naming it, then an abort that
// the fuzzer records as a crash with the input that caused it.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property violated: %s [%.*s]\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool condition, const char* what, std::string_view detail = {}) {
  if (!condition)
    fail(what, detail);
}

// Whether a failure text is one of a list of documented ones.
template <std::size_t N>
bool one_of(std::string_view text, const std::string_view (&choices)[N]) {
  for (const std::string_view choice : choices) {
    if (text == choice)
      return true;
  }
  return false;
}

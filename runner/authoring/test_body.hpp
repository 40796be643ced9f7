#pragma once

#include <cstddef>
#include <functional>

#include "runner/core/test_descriptor.hpp"

namespace testrun::detail {

// Where a macro-registered test stands, for messages about the test as a whole.
struct BodySite {
  const char* file;
  std::size_t line;
  std::size_t column;
};

// Runs a macro-registered body on the calling thread: counts its failed non-fatal checks
// and turns an exception that escapes it into an abort at the test's own position that
// names the exception's type. Returns the failure when a non-fatal check failed.
TestResult run_test_body(const std::function<void()>& body, BodySite site);

}  // namespace testrun::detail

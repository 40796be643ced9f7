#pragma once

#include <string>

#include "tests/exit_status.hpp"

namespace testrun {

// What one run of the sibling produced. The raw bytes are kept; checks read only the
// texts, decoded as UTF-8 with U+FFFD for each maximal ill-formed subsequence.
// (Not named stdout/stderr: those are macros of the C library.)
struct HookOutcome {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::string stdout_text;
  std::string stderr_text;

  static HookOutcome decode(ExitStatus status, std::string stdout_bytes, std::string stderr_bytes);
};

}  // namespace testrun

#include "tests/hook_outcome.hpp"

#include "runner/reports/utf8.hpp"

namespace testrun {

HookOutcome HookOutcome::decode(ExitStatus status, std::string stdout_bytes,
                                std::string stderr_bytes) {
  std::string stdout_text = decode_utf8_lossy(stdout_bytes);
  std::string stderr_text = decode_utf8_lossy(stderr_bytes);
  return HookOutcome{status, std::move(stdout_bytes), std::move(stderr_bytes),
                     std::move(stdout_text), std::move(stderr_text)};
}

}  // namespace testrun

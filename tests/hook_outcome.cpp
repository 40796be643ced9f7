#include "tests/hook_outcome.hpp"

#include "runner/core/utf8.hpp"

namespace testrun {

DecodedStream::DecodedStream(std::string bytes) : bytes_(std::move(bytes)) {
  if (!is_valid_utf8(bytes_))
    replaced_ = decode_utf8_lossy(bytes_);
}

std::string DecodedStream::take_text() {
  std::string text = replaced_ ? std::move(*replaced_) : std::move(bytes_);
  bytes_.clear();
  replaced_.reset();
  return text;
}

HookOutcome HookOutcome::decode(ExitStatus status, std::string stdout_bytes,
                                std::string stderr_bytes) {
  return HookOutcome{status, DecodedStream(std::move(stdout_bytes)),
                     DecodedStream(std::move(stderr_bytes))};
}

}  // namespace testrun

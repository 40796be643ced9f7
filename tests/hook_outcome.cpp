#include "tests/hook_outcome.hpp"

#include "runner/core/utf8.hpp"

namespace testrun {

namespace {
// A failure message wraps a large output in a few lines of its own: room for them at the
// text's end lets that happen in place instead of in a second copy.
constexpr std::size_t MESSAGE_ROOM = 64 * 1024;
}  // namespace

DecodedStream::DecodedStream(PageBuffer bytes) : bytes_(std::move(bytes)) {
  if (!is_valid_utf8(bytes_.view()))
    replaced_ = decode_utf8_lossy(bytes_.view());
}

DecodedStream::DecodedStream(PageBuffer bytes, bool valid, std::vector<GrowingSearch> searches)
    : bytes_(std::move(bytes)) {
  if (!valid)
    replaced_ = decode_utf8_lossy(bytes_.view());
  else
    searches_ = std::move(searches);
}

bool DecodedStream::contains(std::string_view part) const {
  for (const GrowingSearch& search : searches_) {
    if (search.part() == part)
      return search.found();
  }
  return contains_text(text(), part);
}

std::string DecodedStream::take_text() {
  std::string text;
  if (replaced_) {
    text = std::move(*replaced_);
    replaced_.reset();
  } else {
    text = bytes_.take_string(bytes_.size() > MESSAGE_ROOM ? MESSAGE_ROOM : 0);
  }
  bytes_.clear();
  searches_.clear();
  return text;
}

HookOutcome HookOutcome::decode(ExitStatus status, std::string stdout_bytes,
                                std::string stderr_bytes) {
  return HookOutcome{status, DecodedStream(std::move(stdout_bytes)),
                     DecodedStream(std::move(stderr_bytes))};
}

}  // namespace testrun

#include "tests/hook_outcome.hpp"

#include <algorithm>

#include "runner/core/utf8.hpp"

namespace testrun {

namespace {
// A failure message wraps a large output in a few lines of its own: room for them at the
// text's end lets that happen in place instead of in a second copy.
constexpr std::size_t MESSAGE_ROOM = 64 * 1024;
}  // namespace

std::string_view DecodedStream::text() const {
  if (!decoded_) {
    if (!is_valid_utf8(bytes_.view()))
      replaced_ = decode_utf8_lossy(bytes_.view());
    decoded_ = true;
  }
  return replaced_ ? std::string_view(*replaced_) : bytes();
}

bool DecodedStream::contains(std::string_view part) const {
  const bool ascii = std::all_of(part.begin(), part.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (const GrowingSearch& search : searches_) {
      if (search.part() == part)
        return search.found();
    }
  }
  return contains_text(text(), part);
}

std::string DecodedStream::take_text() {
  (void)text();
  std::string text;
  if (replaced_) {
    text = std::move(*replaced_);
    replaced_.reset();
  } else {
    text = bytes_.take_string(bytes_.size() > MESSAGE_ROOM ? MESSAGE_ROOM : 0);
  }
  bytes_.clear();
  searches_.clear();
  decoded_ = false;
  return text;
}

HookOutcome HookOutcome::decode(ExitStatus status, std::string stdout_bytes,
                                std::string stderr_bytes) {
  return HookOutcome{status, DecodedStream(std::move(stdout_bytes)),
                     DecodedStream(std::move(stderr_bytes))};
}

}  // namespace testrun

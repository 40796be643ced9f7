#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testrun {

bool is_valid_utf8(std::string_view bytes);

// How far `bytes` is well-formed UTF-8, checked from `from`, which starts a sequence:
// `end` is where checking stopped (the end of `bytes`, or the start of a sequence that the
// end of `bytes` cuts short), `ill_formed` whether it stopped at an ill-formed sequence
// instead. For a buffer that grows as it is read: each read's bytes are checked while
// they are fresh in the cache, going on from the last `end`, so that every byte is
// checked once and a sequence split between two reads is checked whole.
struct Utf8Progress {
  std::size_t end;
  bool ill_formed;
};
Utf8Progress check_utf8_from(std::string_view bytes, std::size_t from);

// Length of the well-formed UTF-8 sequence starting at `pos`, or, when it is ill-formed,
// the negated length of its maximal subpart (at least 1).
std::ptrdiff_t utf8_sequence_length(std::string_view bytes, std::size_t pos);

// Decodes UTF-8, replacing each maximal ill-formed subsequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace testrun

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testrun {

bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed UTF-8 sequence starting at `pos`, or, when it is ill-formed,
// the negated length of its maximal subpart (at least 1).
std::ptrdiff_t utf8_sequence_length(std::string_view bytes, std::size_t pos);

// Decodes UTF-8, replacing each maximal ill-formed subsequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace testrun

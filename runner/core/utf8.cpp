/*
 * Checks and repairs UTF-8 in bytes that may hold anything. `skip_ascii` jumps over plain runs and
 * `scan_sequence` judges the sequence where it stopped: a positive result is a length to step
 * over, a negative one the number of bytes that make up one error. `is_valid_utf8` stops at the
 * first error, while `decode_utf8_lossy` puts one replacement in the place of each.
 */
#include "runner/core/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace testrun {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Gives 1 to 4 for a well-formed sequence and -1 to -3 for a malformed or cut-off one, never 0, so
// the loops that step by it always advance. `pos` must lie inside `s`: the lead byte is read
// unchecked.
std::ptrdiff_t scan_sequence(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80)
    return 1;
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // Narrowing the second byte is enough to refuse overlong forms (after E0 and F0), surrogates
    // (after ED) and values past U+10FFFF (after F4).
    if (lead == 0xE0)
      lo = 0xA0;
    if (lead == 0xED)
      hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0)
      lo = 0x90;
    if (lead == 0xF4)
      hi = 0x8F;
  } else {
    return -1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= s.size())
      return -static_cast<std::ptrdiff_t>(k);
    // A byte that breaks the sequence is not counted, so scanning resumes on it: E2 82 41 gives
    // -2, and 41 survives as a letter.
    const std::uint8_t b = byte(pos + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok)
      return -static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(need + 1);
}

// The position of the first byte at or after `pos` that is not ASCII. Captured output is
// mostly ASCII: 64 bytes are checked per step while no high bit shows (four vector loads
// where the processor has them, else eight words), then single words find the word that
// has one, then bytes the byte.
std::size_t skip_ascii(std::string_view s, std::size_t pos) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  constexpr std::size_t WORD = sizeof(std::uint64_t);
  constexpr std::size_t STEP = 64;
  const char* data = s.data();
  const auto word_at = [data](std::size_t at) {
    std::uint64_t word;
    // Copied, since `at` may be unaligned for a word.
    std::memcpy(&word, data + at, WORD);
    return word;
  };
#if defined(__SSE2__)
  const auto vector_at = [data](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
  };
  while (pos + STEP <= s.size()) {
    const __m128i any = _mm_or_si128(_mm_or_si128(vector_at(pos), vector_at(pos + 16)),
                                     _mm_or_si128(vector_at(pos + 32), vector_at(pos + 48)));
    if (_mm_movemask_epi8(any) != 0)
      break;
    pos += STEP;
  }
#else
  while (pos + STEP <= s.size()) {
    std::uint64_t any = 0;
    for (std::size_t at = pos; at < pos + STEP; at += WORD)
      any |= word_at(at);
    if ((any & HIGH_BITS) != 0)
      break;
    pos += STEP;
  }
#endif
  while (pos + WORD <= s.size() && (word_at(pos) & HIGH_BITS) == 0)
    pos += WORD;
  while (pos < s.size() && static_cast<std::uint8_t>(s[pos]) < 0x80)
    ++pos;
  return pos;
}

}  // namespace

std::ptrdiff_t utf8_sequence_length(std::string_view bytes, std::size_t pos) {
  return scan_sequence(bytes, pos);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = skip_ascii(bytes, 0); pos < bytes.size(); pos = skip_ascii(bytes, pos)) {
    const auto n = scan_sequence(bytes, pos);
    if (n < 0)
      return false;
    pos += static_cast<std::size_t>(n);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first estimate: one bad byte can become a replacement of three.
  out.reserve(bytes.size());
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while ((pos = skip_ascii(bytes, pos)) < bytes.size()) {
    const auto n = scan_sequence(bytes, pos);
    if (n > 0) {
      // Valid sequences are not copied one by one; they lengthen the run that began at
      // `run_start`.
      pos += static_cast<std::size_t>(n);
      continue;
    }
    out.append(bytes.substr(run_start, pos - run_start));
    out.append(REPLACEMENT);
    pos += static_cast<std::size_t>(-n);
    run_start = pos;
  }
  // Copies what follows the last error, or the whole input when there was none.
  out.append(bytes.substr(run_start));
  return out;
}

}  // namespace testrun

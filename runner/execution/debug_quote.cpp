/*
 * Turns any bytes into a quoted, escaped text in one pass. The input is first made valid UTF-8 and
 * only that copy is decoded, so the decoder checks neither lead bytes nor bounds. Each code point
 * is then escaped by name, escaped as hex, or copied as its own bytes.
 */
#include "runner/execution/debug_quote.hpp"

#include <cstdint>
#include <cstdio>

#include "runner/core/utf8.hpp"

namespace testrun {
namespace {

// Control characters and the invisible format characters that would hide in a message.
bool is_non_printable(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

// Decodes one code point of valid UTF-8 at `pos` and advances `pos`.
std::uint32_t next_code_point(std::string_view s, std::size_t& pos) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
  };
  const std::uint32_t lead = b(pos);
  if (lead < 0x80) {
    pos += 1;
    return lead;
  }
  // The lead byte alone gives the length, as the text is valid: C3 A9 decodes to (0x03 << 6) |
  // 0x29 = 0xE9 and moves pos by 2.
  if (lead < 0xE0) {
    const std::uint32_t cp = ((lead & 0x1F) << 6) | (b(pos + 1) & 0x3F);
    pos += 2;
    return cp;
  }
  if (lead < 0xF0) {
    const std::uint32_t cp =
        ((lead & 0x0F) << 12) | ((b(pos + 1) & 0x3F) << 6) | (b(pos + 2) & 0x3F);
    pos += 3;
    return cp;
  }
  const std::uint32_t cp = ((lead & 0x07) << 18) | ((b(pos + 1) & 0x3F) << 12) |
                           ((b(pos + 2) & 0x3F) << 6) | (b(pos + 3) & 0x3F);
  pos += 4;
  return cp;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  const std::string valid = decode_utf8_lossy(text);
  std::string out = "\"";
  for (std::size_t pos = 0; pos < valid.size();) {
    const std::size_t start = pos;
    const std::uint32_t cp = next_code_point(valid, pos);
    switch (cp) {
      // The named escapes continue the loop: falling through to the hex step would escape a tab or
      // newline twice.
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (is_non_printable(cp)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(cp));
      out += escaped;
    } else {
      out.append(valid, start, pos - start);
    }
  }
  out += '"';
  return out;
}

}  // namespace testrun

/*
 * Builds the result in one pass, byte by byte, choosing between a short escape, a hex escape and
 * the byte itself.
 */
#include "runner/core/quoted_text.hpp"

#include <cstdio>

namespace testrun {

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default: {
        // Where char is signed, a UTF-8 byte such as 0xc3 would be negative and pass for a control
        // character; as unsigned it is 195 and is kept. An escape byte, 0x1b, becomes \x1b.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
          out += escaped;
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace testrun

/*
 * Makes bytes fit for a JSON string by copying runs of ordinary bytes whole and interrupting them
 * only where a byte has to be replaced.
 */
#include "runner/reports/json_escape.hpp"

namespace testrun {
namespace {

// The replacement for one byte, or empty when the byte is copied as is.
std::string_view short_escape(unsigned char byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      return {};
  }
}

}  // namespace

std::string json_escape(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative and pass
    // for a control byte.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::string_view escape = short_escape(byte);
    const bool control = byte < 0x20 || byte == 0x7F;
    if (escape.empty() && !control)
      continue;
    out.append(bytes.substr(run_start, i - run_start));
    if (!escape.empty()) {
      out.append(escape);
    } else {
      out.append("\\u00");
      out.push_back(HEX[byte >> 4]);
      out.push_back(HEX[byte & 0xF]);
    }
    run_start = i + 1;
  }
  // After an escaped last byte run_start equals the size, for which substr gives an empty view.
  out.append(bytes.substr(run_start));
  return out;
}

}  // namespace testrun

#include "tests/live_session_record.hpp"

#include <cstdio>
#include <string_view>

namespace testrun {
namespace {

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_member(std::string& out, std::string_view key, std::string_view value) {
  if (out.size() > 1)
    out += ',';
  append_json_string(out, key);
  out += ':';
  append_json_string(out, value);
}

void append_member(std::string& out, std::string_view key, std::uint64_t value) {
  if (out.size() > 1)
    out += ',';
  append_json_string(out, key);
  out += ':';
  out += std::to_string(value);
}

}  // namespace

std::string LiveSessionRecord::to_compact_json() const {
  std::string out = "{";
  append_member(out, "vesk_id", vesk_id);
  append_member(out, "started", started);
  append_member(out, "mode", mode);
  append_member(out, "pid", pid);
  append_member(out, "session_id", session_id);
  append_member(out, "state", state);
  append_member(out, "parent_pid", parent_pid);
  out += '}';
  return out;
}

}  // namespace testrun

/*
 * Renders a session record as one JSON object, appending each member to a single string that
 * starts as the opening brace; text is escaped and quoted, numbers are written bare.
 */
#include "tests/live_session_record.hpp"

#include <string_view>

#include "runner/reports/json_escape.hpp"

namespace testrun {
namespace {

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  out += json_escape(text);
  out += '"';
}

void append_member(std::string& out, std::string_view key, std::string_view value) {
  // Before the first member the string is just the brace, size 1; anything longer means a member
  // precedes, so a comma is due.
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

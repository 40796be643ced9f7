/*
 * Turns a hook payload into a reply. The payload is parsed and must be an object; then sessions
 * that should stay silent are let go, and the source decides which block, if any, is wrapped in a
 * JSON envelope. The disk is searched for live sessions only after a clear, and nothing is printed
 * here, as the caller writes out the reply.
 */
#include "vesk/session_start.hpp"

#include <cstdio>
#include <variant>

#include "vesk/json_parser.hpp"
#include "vesk/live_sessions.hpp"

namespace vesk {
namespace {

// Quotes and escapes text for JSON; bytes from 0x80 up are copied unchanged.
std::string json_string(std::string_view text) {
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
  return out + "\"";
}

// One envelope line carrying `context` to the agent.
std::string envelope(std::string_view context) {
  return R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":)" +
         json_string(context) + "}}\n";
}

// Standard output stays empty on an error, so no partial envelope is sent.
HookReply payload_error(std::string_view reason) {
  return {"", "vesk: plugin-session-start: invalid payload: " + std::string(reason) + "\n", 2};
}

}  // namespace

HookReply session_start(std::string_view payload, const HookContext& context) {
  auto parsed = parse_json(payload);
  if (const JsonError* error = std::get_if<JsonError>(&parsed)) {
    return payload_error(error->reason + " at byte " + std::to_string(error->offset));
  }
  const JsonValue& request = std::get<JsonValue>(parsed);
  if (request.kind != JsonValue::Kind::Object)
    return payload_error("not a JSON object");

  // Wrapper sessions and handoff children belong to a session that already picked.
  if (context.handoff_child || request.string_member("agent_type") == "mireth")
    return {};

  // A missing or non-string source becomes empty, matches neither case below and ends in the empty
  // reply with status 0.
  const std::string source = request.string_member("source").value_or("");
  if (source == "clear" && context.zor_home) {
    // With no live session found, a clear also falls through to the empty reply.
    if (const auto live = find_live_session(*context.zor_home)) {
      return {
          envelope("<morvantel-reorientation>Live session " + live->id +
                   " is still running; continue in it or start fresh.</morvantel-reorientation>"),
          "", 0};
    }
  }
  if (source == "startup") {
    return {envelope("<zor-live-auto-pick>Pick up a live session with `vesk attach` when one is "
                     "running; otherwise start fresh.</zor-live-auto-pick>"),
            "", 0};
  }
  return {};
}

}  // namespace vesk

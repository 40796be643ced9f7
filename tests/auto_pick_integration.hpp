#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testrun {

inline constexpr std::string_view TEST_SESSION_ID = "00000000-0000-4000-8000-000000000000";
inline constexpr std::string_view STARTUP_PAYLOAD =
    R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";
inline constexpr std::string_view WRAPPER_PAYLOAD =
    R"({"source":"startup","agent_type":"mireth","session_id":"00000000-0000-4000-8000-000000000000"})";
inline constexpr std::string_view FIXTURE_ID = "phase33-test-clear";
inline constexpr std::string_view AUTO_PICK_TAG = "<zor-live-auto-pick>";
inline constexpr std::string_view AUTO_PICK_WORD = "auto-pick";

// The payload of a session that starts from "clear".
std::string clear_payload(std::string_view session_id);

// The first line that holds both "hookSpecificOutput" and "zor-live-auto-pick". Lines end
// at line feeds, a carriage return before a line feed is not part of the line, a final
// line feed does not start another line, and an empty text has no lines.
std::optional<std::string> find_envelope_line(std::string_view text);

// The four checks of the session-start hook; each aborts on its first failed assertion.
void emits_auto_pick_on_clean_startup();
void rejects_mireth_wrapper_agent_type();
void rejects_silently_when_handoff_child();
void coexists_with_morvantel_reorientation_on_clear();

}  // namespace testrun

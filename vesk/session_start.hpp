#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// What the hook sees besides its payload.
struct HookContext {
  std::optional<std::string> zor_home;  // ZOR_HOME, else $HOME/.zor
  bool handoff_child = false;           // VESK_HANDOFF_CHILD is "1"
};

// The hook's answer: what to print on each stream and the exit status.
struct HookReply {
  std::string stdout_text;
  std::string stderr_text;
  int status = 0;
};

// Answers one session start: an auto-pick block on a clean startup, a reorientation block
// when a cleared session has a live session to go back to, and nothing for wrapper
// sessions and handoff children. A payload that is not a JSON object is an error.
HookReply session_start(std::string_view payload, const HookContext& context);

}  // namespace vesk

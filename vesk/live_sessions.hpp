#pragma once

#include <optional>
#include <string>

namespace vesk {

// A session registered under <zor home>/veskery/<id>/ whose process still runs.
struct LiveSession {
  std::string id;
  std::string session_id;  // empty when the record has none
};

// The first live session (in name order) under `zor_home`/veskery: one with a `ready`
// file and an info.json whose "state" is "live" and whose "pid" names a running process.
// Unreadable or malformed entries are skipped.
std::optional<LiveSession> find_live_session(const std::string& zor_home);

}  // namespace vesk

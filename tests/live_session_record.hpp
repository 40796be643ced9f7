#pragma once

#include <cstdint>
#include <string>

namespace testrun {

// The info.json of a registered live session, members in the order they are written.
struct LiveSessionRecord {
  std::string vesk_id;
  std::string started;
  std::string mode;
  std::uint64_t pid = 0;
  std::string session_id;
  std::string state;
  std::uint64_t parent_pid = 0;

  // Compact JSON: no whitespace, members in field order, no line end after the brace.
  std::string to_compact_json() const;
};

}  // namespace testrun

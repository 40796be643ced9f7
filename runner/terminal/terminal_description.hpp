#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testrun {

// A parsed terminal description: its names and the capabilities it has, by short name.
struct TerminalDescription {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> booleans;
  std::map<std::string, std::uint32_t, std::less<>> numbers;
  // Parameterised strings, expanded with expand_capability.
  std::map<std::string, std::string, std::less<>> strings;

  bool operator==(const TerminalDescription&) const = default;
};

}  // namespace testrun

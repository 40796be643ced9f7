#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// A parsed JSON value. Numbers keep their literal text so that integers of any size can be
// read back exactly.
struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // String: the decoded text; Number: the literal
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member `key` of an object (the last one when repeated), or null.
  const JsonValue* member(std::string_view key) const;
  // The text of a string member, or nothing when absent or not a string.
  std::optional<std::string> string_member(std::string_view key) const;
};

}  // namespace vesk

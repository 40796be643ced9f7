/*
 * Looks up object members by a linear scan.
 */
#include "vesk/json_value.hpp"

namespace vesk {

const JsonValue* JsonValue::member(std::string_view key) const {
  const JsonValue* found = nullptr;
  for (const auto& [name, value] : members) {
    // The scan goes on after a match, so {"a":1,"a":2} yields 2 for "a". The pointer refers into
    // this value's own list.
    if (name == key)
      found = &value;
  }
  return found;
}

std::optional<std::string> JsonValue::string_member(std::string_view key) const {
  const JsonValue* value = member(key);
  if (value == nullptr || value->kind != Kind::String)
    return std::nullopt;
  return value->text;
}

}  // namespace vesk

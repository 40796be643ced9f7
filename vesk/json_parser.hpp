#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "vesk/json_value.hpp"

namespace vesk {

// Why a text is not one JSON value: the byte offset where parsing stopped and the reason.
struct JsonError {
  std::size_t offset = 0;
  std::string reason;
};

// Parses exactly one JSON value (RFC 8259) surrounded by optional whitespace. Strict:
// no comments, no trailing commas, no control characters in strings, no lone surrogates,
// no bytes after the value. Nesting is limited so that hostile input cannot exhaust the
// stack.
std::variant<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace vesk

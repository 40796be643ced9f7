// Terminal descriptions: the compiled-file parser and the parameterised-string expansion.
//
// Input layout: an even first byte makes the rest a description file; an odd first byte
// makes the second byte a parameter count (0-11, so more than nine occurs), followed by
// that many little-endian 32-bit parameters, and the rest the capability string.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property_check.hpp"
#include "runner/core/utf8.hpp"
#include "runner/terminal/terminfo_capability_names.hpp"
#include "runner/terminal/terminfo_expand.hpp"
#include "runner/terminal/terminfo_parse.hpp"

namespace {

using namespace testrun;

constexpr std::string_view PARSE_FAILURES[] = {
    TERMINFO_UNEXPECTED_EOF,
    "incompatible file: length fields must be  >= -1",
    "incompatible file: names field must be at least 1 byte wide",
    "incompatible file: more booleans than expected",
    "incompatible file: more numbers than expected",
    "incompatible file: more string offsets than expected",
    "input not utf-8",
    "incompatible file: missing null terminator for names section",
    "invalid file: missing NUL in string_table",
    // The two cases whose wording is ours: sizes and offsets that leave the file.
    "invalid file: string_table larger than the file",
    "invalid file: offset past string_table",
};

std::string octal(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", value);
  return text;
}

bool documented_parse_failure(std::string_view text, std::string_view bytes) {
  if (one_of(text, PARSE_FAILURES))
    return true;
  if (bytes.size() < 2)
    return false;
  const unsigned magic = static_cast<unsigned char>(bytes[0]) |
                         static_cast<unsigned>(static_cast<unsigned char>(bytes[1])) << 8;
  return text == "invalid magic number, found " + octal(magic);
}

constexpr std::string_view EXPAND_FAILURES[] = {
    "incomplete % sequence at end of string",
    "expanded string too long",
    "stack is empty",
    "a non-str was used with %l",
    "bad param number",
    "bad variable name in %P",
    "bad variable name in %g",
    "malformed character constant",
    "bad int constant",
    "int constant too large",
    "invalid format specifier",
    "format width overflow",
    "format precision overflow",
    "non-number on stack with %s",
    "division by zero in %/",
    "division overflow in %/",
    "division by zero in %m",
};

bool documented_expand_failure(std::string_view text) {
  if (one_of(text, EXPAND_FAILURES))
    return true;
  // The option character is shown as one character: ASCII, or U+0080-U+00FF for a high byte.
  constexpr std::string_view unrecognized = "unrecognized format option ";
  if (!text.starts_with(unrecognized))
    return false;
  const std::string_view option = text.substr(unrecognized.size());
  if (option.size() == 1)
    return static_cast<unsigned char>(option[0]) < 0x80;
  return option.size() == 2 && is_valid_utf8(option) &&
         (static_cast<unsigned char>(option[0]) & 0xFE) == 0xC2;
}

Expected<std::string, std::string> checked_expand(std::string_view capability,
                                                  const std::vector<std::int32_t>& params) {
  Expected<std::string, std::string> result = expand_capability(capability, params);
  if (result) {
    check(result.value().size() <= MAX_EXPANSION_BYTES, "expansion over the cap");
    // Text without '%' is copied as it stands.
    if (capability.find('%') == std::string_view::npos)
      check(result.value() == capability, "plain text changed by expansion");
  } else {
    check(documented_expand_failure(result.error()), "undocumented expansion failure",
          result.error());
  }
  return result;
}

void fuzz_description(std::string_view bytes) {
  const Expected<TerminalDescription, std::string> parsed = parse_description(bytes);
  if (!parsed) {
    check(documented_parse_failure(parsed.error(), bytes), "undocumented parse failure",
          parsed.error());
    return;
  }
  const TerminalDescription& description = parsed.value();
  check(description.booleans.size() <= TERMINFO_BOOLEAN_COUNT, "too many booleans");
  check(description.numbers.size() <= TERMINFO_NUMBER_COUNT, "too many numbers");
  check(description.strings.size() <= TERMINFO_STRING_COUNT, "too many strings");
  check(!description.names.empty(), "no names");
  for (const std::string& name : description.names) {
    check(is_valid_utf8(name) && name.find('|') == std::string::npos, "bad name", name);
  }
  for (const auto& [name, value] : description.strings) {
    check(value.find('\0') == std::string::npos, "string value holds a NUL", name);
  }

  // Nothing after the string table is read.
  std::string longer(bytes);
  longer += "\x01\xFF";
  const Expected<TerminalDescription, std::string> again = parse_description(longer);
  check(again.ok() && again.value() == description, "trailing bytes changed the parse");

  // What a terminal would do with the strings it found: expand them with a colour.
  const std::vector<std::int32_t> colour = {2};
  for (const auto& [name, value] : description.strings)
    checked_expand(value, colour);
}

void fuzz_expansion(std::string_view bytes) {
  if (bytes.empty())
    return;
  const std::size_t count = static_cast<unsigned char>(bytes[0]) % 12;
  bytes.remove_prefix(1);
  std::vector<std::int32_t> params;
  for (std::size_t i = 0; i < count && bytes.size() >= 4; ++i) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < 4; ++b)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[b])) << (8 * b);
    params.push_back(static_cast<std::int32_t>(value));
    bytes.remove_prefix(4);
  }
  const Expected<std::string, std::string> result = checked_expand(bytes, params);

  // Parameters after the ninth are ignored, and missing ones are 0.
  std::vector<std::int32_t> nine = params;
  nine.resize(9, 0);
  const Expected<std::string, std::string> padded = expand_capability(bytes, nine);
  check(padded.ok() == result.ok(), "extra or missing parameters changed the outcome");
  if (result) {
    check(padded.value() == result.value(), "extra or missing parameters changed the output");
  } else {
    check(padded.error() == result.error(), "extra or missing parameters changed the failure");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    fuzz_description(rest);
  } else {
    fuzz_expansion(rest);
  }
  return 0;
}

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testrun::testing {

// Builds a compiled description file byte by byte, so tests can make valid files and
// then break exactly one thing.
struct DescriptionBytes {
  std::uint16_t magic = 0432;
  std::string names = "test|a test terminal";
  std::vector<std::uint8_t> booleans;
  std::vector<std::uint32_t> numbers;
  std::vector<std::uint16_t> string_offsets;
  std::string string_table;

  // Header fields as written; when unset they follow the sections above.
  std::optional<std::int16_t> names_size;
  std::optional<std::int16_t> string_table_size;

  bool wide() const { return magic == 01036; }

  std::string build() const {
    std::string out;
    auto u16 = [&out](std::uint32_t v) {
      out.push_back(static_cast<char>(v & 0xFF));
      out.push_back(static_cast<char>(v >> 8 & 0xFF));
    };
    const std::size_t names_bytes = names.size() + 1;
    u16(magic);
    u16(static_cast<std::uint16_t>(names_size.value_or(static_cast<std::int16_t>(names_bytes))));
    u16(static_cast<std::uint32_t>(booleans.size()));
    u16(static_cast<std::uint32_t>(numbers.size()));
    u16(static_cast<std::uint32_t>(string_offsets.size()));
    u16(static_cast<std::uint16_t>(
        string_table_size.value_or(static_cast<std::int16_t>(string_table.size()))));
    out += names;
    out.push_back('\0');
    for (const auto b : booleans)
      out.push_back(static_cast<char>(b));
    if ((names_bytes + booleans.size()) % 2 == 1)
      out.push_back('\0');
    for (const auto n : numbers) {
      u16(n & 0xFFFF);
      if (wide())
        u16(n >> 16);
    }
    for (const auto offset : string_offsets)
      u16(offset);
    out += string_table;
    return out;
  }
};

}  // namespace testrun::testing

/*
 * Builds a compiled terminfo entry in memory and writes it under the first character of its name,
 * where ncurses looks it up. The sections have no markers, so their order and the sizes in the
 * header alone tell a reader where each begins.
 */
#include "selftests/e2e/fixture_terminal.hpp"

#include <cstdint>
#include <fstream>
#include <map>
#include <vector>

namespace e2e {
namespace {

// Standard capability indices.
constexpr std::size_t COLORS = 13;
constexpr std::size_t SGR0 = 39;
constexpr std::size_t SETAF = 359;
constexpr std::size_t SETAB = 360;
// As a signed 16-bit number this is -1, terminfo's mark for a missing capability.
constexpr std::uint16_t ABSENT = 0xFFFF;

// Low byte first: 360 (0x168) becomes 0x68, 0x01.
void put16(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

}  // namespace

void write_fixture_terminal(const std::filesystem::path& dir, const std::string& name) {
  const std::map<std::size_t, std::string> strings{
      {SGR0, "</>"}, {SETAF, "<%p1%d>"}, {SETAB, "[%p1%d]"}};
  std::vector<std::size_t> offsets(SETAB + 1, ABSENT);
  std::string table;
  for (const auto& [index, value] : strings) {
    // The map runs in index order, so the strings start at 0, 4 and 12, each length including its
    // NUL.
    offsets[index] = table.size();
    table += value + '\0';
  }
  std::vector<std::size_t> numbers(COLORS + 1, ABSENT);
  numbers[COLORS] = 8;

  const std::string names = name + "|e2e fixture terminal";
  std::string file;
  for (const std::size_t header : {std::size_t{0432}, names.size() + 1, std::size_t{0},
                                   numbers.size(), offsets.size(), table.size()}) {
    put16(file, header);
  }
  file += names + '\0';
  if ((names.size() + 1) % 2 == 1)
    file.push_back('\0');  // numbers start on an even byte
  for (const std::size_t number : numbers)
    put16(file, number);
  for (const std::size_t offset : offsets)
    put16(file, offset);
  file += table;

  const std::filesystem::path subdir = dir / name.substr(0, 1);
  std::filesystem::create_directories(subdir);
  std::ofstream(subdir / name, std::ios::binary) << file;
}

}  // namespace e2e

/*
 * Decodes a compiled terminal description into names, booleans, numbers and strings. One reader
 * walks the bytes from front to back, so the steps must run in file order: header, names,
 * booleans, a possible padding byte, numbers, string offsets, string table. The header's counts
 * steer the later steps and are checked against the name tables first, because an entry's index
 * selects its capability name. A private exception stops the work at the first error, and the
 * entry function returns its text.
 */
#include "runner/terminal/terminfo_parse.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "runner/core/utf8.hpp"
#include "runner/terminal/terminfo_capability_names.hpp"

namespace testrun {
namespace {

// The magic numbers are octal literals: 0432 is 0x011A, so such a file starts with the bytes 0x1A
// 0x01.
constexpr std::uint16_t MAGIC_16_BIT_NUMBERS = 0432;
constexpr std::uint16_t MAGIC_32_BIT_NUMBERS = 01036;
constexpr std::uint32_t ABSENT_NUMBER = 0xFFFF;
constexpr std::uint16_t ABSENT_STRING = 0xFFFF;
constexpr std::uint16_t EMPTY_STRING = 0xFFFE;

// Thrown inside the parser only; parse_description turns it into a failure.
struct ParseFailure {
  std::string text;
};

// Little-endian reads from the front of the file, failing at its end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  std::string_view take(std::size_t count) {
    // Comparing with what is left, rather than adding to a position, means that no count can
    // overflow the test.
    if (count > rest_.size())
      throw ParseFailure{std::string(TERMINFO_UNEXPECTED_EOF)};
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }
  std::uint8_t byte() { return static_cast<std::uint8_t>(take(1)[0]); }
  // The first byte is the low one. The cast to uint8_t keeps a byte above 0x7F from being
  // sign-extended into the upper bits.
  std::uint16_t u16() {
    const std::string_view b = take(2);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) |
                                      static_cast<std::uint8_t>(b[1]) << 8);
  }
  std::uint32_t u32() {
    // Two statements fix the order of the reads; as operands of one | they could run in either
    // order.
    const std::uint32_t low = u16();
    const std::uint32_t high = u16();
    return low | high << 16;
  }
  std::size_t remaining() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

// Yields the lowest digit first and puts each next one in front: 282 gives "432". The do loop
// makes 0 come out as "0".
std::string octal(std::uint16_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
    value = static_cast<std::uint16_t>(value / 8);
  } while (value != 0);
  return digits;
}

// A size field: -1 stands for 0, other negative values are invalid.
std::size_t length_field(Reader& reader) {
  // Read as signed, 0xFFFF is -1 and 0x8000 is -32768, which is rejected. A result is therefore at
  // most 32767.
  const auto value = static_cast<std::int16_t>(reader.u16());
  if (value == -1)
    return 0;
  if (value < 0)
    throw ParseFailure{"incompatible file: length fields must be  >= -1"};
  return static_cast<std::size_t>(value);
}

// A number entry, or none when absent. 0xFFFF marks an absent number in both widths;
// every other value is stored as it stands.
std::optional<std::uint32_t> number_entry(Reader& reader, bool wide) {
  const std::uint32_t value = wide ? reader.u32() : reader.u16();
  if (value == ABSENT_NUMBER)
    return std::nullopt;
  return value;
}

void split_names(std::string_view text, std::vector<std::string>& names) {
  while (true) {
    const std::size_t bar = text.find('|');
    // For the last name bar is npos, and substr then takes all that is left. Empty parts are kept,
    // so "a||b" gives three names.
    names.emplace_back(text.substr(0, bar));
    if (bar == std::string_view::npos)
      return;
    text.remove_prefix(bar + 1);
  }
}

// The header's counts, checked against what this reader knows.
struct SectionSizes {
  bool wide_numbers = false;
  std::size_t names = 0;
  std::size_t booleans = 0;
  std::size_t numbers = 0;
  std::size_t strings = 0;
  std::size_t string_table = 0;
};

SectionSizes read_header(Reader& reader) {
  const std::uint16_t magic = reader.u16();
  if (magic != MAGIC_16_BIT_NUMBERS && magic != MAGIC_32_BIT_NUMBERS) {
    throw ParseFailure{"invalid magic number, found " + octal(magic)};
  }
  SectionSizes sizes;
  sizes.wide_numbers = magic == MAGIC_32_BIT_NUMBERS;
  sizes.names = length_field(reader);
  sizes.booleans = length_field(reader);
  sizes.numbers = length_field(reader);
  sizes.strings = length_field(reader);
  sizes.string_table = length_field(reader);

  // read_names subtracts 1 from this size, which would wrap to a huge count for 0.
  if (sizes.names == 0) {
    throw ParseFailure{"incompatible file: names field must be at least 1 byte wide"};
  }
  // The three counts bound the later lookups in the name tables, so a larger one would index past
  // their end.
  if (sizes.booleans > TERMINFO_BOOLEAN_COUNT) {
    throw ParseFailure{"incompatible file: more booleans than expected"};
  }
  if (sizes.numbers > TERMINFO_NUMBER_COUNT) {
    throw ParseFailure{"incompatible file: more numbers than expected"};
  }
  if (sizes.strings > TERMINFO_STRING_COUNT) {
    throw ParseFailure{"incompatible file: more string offsets than expected"};
  }
  return sizes;
}

void read_names(Reader& reader, const SectionSizes& sizes, TerminalDescription& description) {
  // The size includes the closing NUL, which is read and checked separately below.
  const std::string_view names = reader.take(sizes.names - 1);
  if (!is_valid_utf8(names))
    throw ParseFailure{"input not utf-8"};
  split_names(names, description.names);
  if (reader.byte() != 0) {
    throw ParseFailure{"incompatible file: missing null terminator for names section"};
  }
}

void read_booleans_and_numbers(Reader& reader, const SectionSizes& sizes,
                               TerminalDescription& description) {
  for (std::size_t i = 0; i < sizes.booleans; ++i) {
    // A byte other than 1 leaves the name out of the set, whatever its value.
    if (reader.byte() == 1)
      description.booleans.emplace(terminfo_boolean_names()[i]);
  }
  // Numbers start at an even offset. The six header fields take 12 bytes, so only these two
  // sections matter: 20 and 37 bytes sum to 57, and one byte is skipped, its value unchecked.
  if ((sizes.names + sizes.booleans) % 2 == 1)
    reader.byte();

  for (std::size_t i = 0; i < sizes.numbers; ++i) {
    if (const auto value = number_entry(reader, sizes.wide_numbers)) {
      description.numbers.emplace(terminfo_number_names()[i], *value);
    }
  }
}

void read_strings(Reader& reader, const SectionSizes& sizes, TerminalDescription& description) {
  // Without offsets the table is not read either, even when the header gives it a size.
  if (sizes.strings == 0)
    return;
  // All offsets precede the table they point into, so they are kept until the table has been
  // taken.
  std::vector<std::uint16_t> offsets(sizes.strings);
  for (auto& offset : offsets)
    offset = reader.u16();
  // take() would fail here too, but with the general end-of-file text.
  if (sizes.string_table > reader.remaining()) {
    throw ParseFailure{"invalid file: string_table larger than the file"};
  }
  const std::string_view table = reader.take(sizes.string_table);
  for (std::size_t i = 0; i < sizes.strings; ++i) {
    const std::uint16_t offset = offsets[i];
    // Both marker values lie above the largest possible table size, 32767, so they cannot be real
    // offsets and must be handled before the range check.
    if (offset == ABSENT_STRING)
      continue;
    const std::string_view name = terminfo_string_names()[i];
    if (offset == EMPTY_STRING) {
      description.strings.emplace(name, std::string());
      continue;
    }
    if (offset >= table.size())
      throw ParseFailure{"invalid file: offset past string_table"};
    // Strings may share bytes: an offset into the middle of another entry yields that entry's
    // tail.
    const std::size_t end = table.find('\0', offset);
    if (end == std::string_view::npos) {
      throw ParseFailure{"invalid file: missing NUL in string_table"};
    }
    description.strings.emplace(name, table.substr(offset, end - offset));
  }
}

TerminalDescription parse(std::string_view bytes) {
  Reader reader(bytes);
  const SectionSizes sizes = read_header(reader);
  TerminalDescription description;
  read_names(reader, sizes, description);
  read_booleans_and_numbers(reader, sizes, description);
  read_strings(reader, sizes, description);
  return description;
}

}  // namespace

Expected<TerminalDescription, std::string> parse_description(std::string_view bytes) {
  try {
    return parse(bytes);
  } catch (ParseFailure& failure) {
    return Unexpected(std::move(failure.text));
  }
}

}  // namespace testrun

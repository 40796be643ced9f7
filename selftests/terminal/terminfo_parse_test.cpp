/*
 * Builds terminal descriptions in memory and checks what parse_description makes of their bytes.
 * Every test starts from a fresh sample, changes its fields or cuts, extends or overwrites the
 * built bytes, and hands the result to the parser, so no state passes between tests. Accepted
 * input is checked by the values read. Rejected input is checked mainly by its exact error text,
 * so rewording a parser message means changing it here too.
 */
#include "runner/terminal/terminfo_parse.hpp"

#include <gtest/gtest.h>

#include "selftests/terminal/description_bytes.hpp"

namespace testrun {
namespace {

using testing::DescriptionBytes;

// A small valid description: "am" (boolean 1), "colors" (number 13) and the strings
// "sgr0" (39) and "setaf" (359), plus an empty-valued "bel" (1).
DescriptionBytes sample() {
  DescriptionBytes file;
  file.booleans = {0, 1, 2};
  // 0xFFFF marks a slot as absent, so once slots 0 and 13 are set the other 12 numbers stay out of
  // the result. The fill has to come before the single slots are written.
  file.numbers.assign(14, 0xFFFF);
  file.numbers[0] = 80;
  file.numbers[13] = 8;
  file.string_offsets.assign(360, 0xFFFF);
  // Unlike 0xFFFF, 0xFFFE gives a string that is present but empty; it is not used as an offset
  // into the table.
  file.string_offsets[1] = 0xFFFE;
  file.string_offsets[39] = 0;
  file.string_offsets[359] = 5;
  // The length is passed because the text holds NULs. Four characters and a NUL fill bytes 0 to 4,
  // so the second string starts at 5 and its NUL is byte 14, the last of 15.
  file.string_table = std::string("\x1b[0m\0\x1b[3%p1%dm\0", 15);
  return file;
}

// Folds both outcomes into one string to compare. An input that parses by mistake shows up as
// "(parsed)" in the failed expectation instead of reaching for an error that is not there.
std::string failure_of(const DescriptionBytes& file) {
  const auto result = parse_description(file.build());
  return result.ok() ? "(parsed)" : result.error();
}

TEST(ParseDescription, ReadsEverySection) {
  const auto result = parse_description(sample().build());
  ASSERT_TRUE(result.ok()) << result.error();
  const TerminalDescription& d = result.value();
  EXPECT_EQ(d.names, (std::vector<std::string>{"test", "a test terminal"}));
  // Byte 2 is not "present": only the value 1 counts.
  EXPECT_EQ(d.booleans, (std::set<std::string, std::less<>>{"am"}));
  EXPECT_EQ(d.numbers,
            (std::map<std::string, std::uint32_t, std::less<>>{{"cols", 80}, {"colors", 8}}));
  EXPECT_EQ(d.strings, (std::map<std::string, std::string, std::less<>>{
                           {"bel", ""}, {"sgr0", "\x1b[0m"}, {"setaf", "\x1b[3%p1%dm"}}));
}

// Numbers start at an even offset, with a padding byte before them when names and booleans add up
// to an odd length. With its NUL, "ab" takes 3 bytes and gives totals of 3, 4 and 5; "abc" gives
// 4, 5 and 6. If the padding were not skipped, "colors" would be read from the bytes FF 08 as
// 2303, not 8.
TEST(ParseDescription, AlignsNumbersAfterAnOddNamesAndBooleansLength) {
  for (const std::string names : {"ab", "abc"}) {
    for (const std::size_t booleans : {0U, 1U, 2U}) {
      DescriptionBytes file = sample();
      file.names = names;
      file.booleans.assign(booleans, 1);
      const auto result = parse_description(file.build());
      ASSERT_TRUE(result.ok()) << names << ' ' << booleans << ": " << result.error();
      EXPECT_EQ(result.value().numbers.at("colors"), 8U) << names << ' ' << booleans;
    }
  }
}

TEST(ParseDescription, ReadsThirtyTwoBitNumbers) {
  DescriptionBytes file = sample();
  // The leading 0 makes this octal, 542 in decimal: the format whose numbers take four bytes each.
  file.magic = 01036;
  // 16777216 needs 25 bits, so a parser that still read two bytes per number could not return it.
  file.numbers[13] = 0x1000000;
  file.numbers.push_back(0xFFFF);      // "pairs": absent, as in the 16-bit format
  file.numbers.push_back(0xFFFFFFFF);  // "ncv": only 0xFFFF means absent, so this is stored
  const auto result = parse_description(file.build());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().numbers.at("colors"), 0x1000000U);
  EXPECT_FALSE(result.value().numbers.contains("pairs"));
  EXPECT_EQ(result.value().numbers.at("ncv"), 0xFFFFFFFFU);
}

// The 0xFFFE that means "empty" for a string offset has no special meaning for a number: 65534 is
// an ordinary value.
TEST(ParseDescription, OnlyFFFFMarksAnAbsentNumber) {
  DescriptionBytes file = sample();
  file.numbers[13] = 0xFFFF;
  EXPECT_FALSE(parse_description(file.build()).value().numbers.contains("colors"));
  file.numbers[13] = 0xFFFE;  // stored as it stands
  EXPECT_EQ(parse_description(file.build()).value().numbers.at("colors"), 0xFFFEU);
  file.magic = 01036;
  file.numbers[13] = 0xFFFFFFFE;
  EXPECT_EQ(parse_description(file.build()).value().numbers.at("colors"), 0xFFFFFFFEU);
}

TEST(ParseDescription, TakesMinusOneSizesAsZero) {
  DescriptionBytes file = sample();
  file.booleans.clear();
  // The offsets go together with the table, so none is left pointing into a table of size zero.
  file.string_offsets.clear();
  file.string_table.clear();
  file.string_table_size = -1;
  const auto result = parse_description(file.build());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().strings.empty());
}

TEST(ParseDescription, IgnoresBytesAfterTheStringTable) {
  const auto result = parse_description(sample().build() + "extended section");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().strings.at("sgr0"), "\x1b[0m");
}

TEST(ParseDescription, FailsOnEveryTruncationWithoutReadingPastTheEnd) {
  const std::string whole = sample().build();
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // A copy of exactly `size` bytes, so a read past it is caught by sanitizers.
    const std::string part = whole.substr(0, size);
    const auto result = parse_description(part);
    ASSERT_FALSE(result.ok()) << "parsed a file cut to " << size << " bytes";
    // The string table is the last 15 bytes of the file. A cut before it leaves an earlier section
    // short and ends in the general error; a cut at its start or inside it leaves header and
    // offsets whole, so the table's own size check answers.
    if (size < whole.size() - sample().string_table.size()) {
      EXPECT_EQ(result.error(), TERMINFO_UNEXPECTED_EOF) << size;
    } else {
      EXPECT_EQ(result.error(), "invalid file: string_table larger than the file") << size;
    }
  }
}

// Every single-byte corruption either parses or fails with a text; under the sanitizer
// build this also proves that no corruption makes the parser read outside the file.
TEST(ParseDescription, SurvivesEverySingleByteCorruption) {
  const std::string whole = sample().build();
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // In the high byte of a 16-bit field, 0x7f gives a large positive value and 0x80 a negative
    // one. No fixed result is expected, since a changed byte can still make a valid file.
    for (const char value : {'\x00', '\x01', '\x7f', '\x80', '\xfe', '\xff'}) {
      std::string corrupt = whole;
      corrupt[at] = value;
      const auto result = parse_description(corrupt);
      if (!result.ok()) {
        EXPECT_FALSE(result.error().empty()) << at;
      }
    }
  }
}

TEST(ParseDescription, RejectsInvalidFilesWithTheirMessages) {
  struct Case {
    const char* what;
    void (*change)(DescriptionBytes&);
    const char* text;
  };
  // The magic number is reported in octal: 0x1234 is 11064. Offset 16 lies beyond the 15-byte
  // table, and 0x8000 is -32768 as a signed 16-bit number. Dropping the last byte of the table
  // takes the NUL from "setaf", and setting names_size to the bare text length leaves the NUL
  // outside the names section.
  const Case cases[] = {
      {"bad magic", [](DescriptionBytes& f) { f.magic = 0x1234; },
       "invalid magic number, found 11064"},
      {"names size 0", [](DescriptionBytes& f) { f.names_size = 0; },
       "incompatible file: names field must be at least 1 byte wide"},
      {"size -2", [](DescriptionBytes& f) { f.string_table_size = -2; },
       "incompatible file: length fields must be  >= -1"},
      {"45 booleans", [](DescriptionBytes& f) { f.booleans.assign(45, 0); },
       "incompatible file: more booleans than expected"},
      {"40 numbers", [](DescriptionBytes& f) { f.numbers.assign(40, 0xFFFF); },
       "incompatible file: more numbers than expected"},
      {"415 strings", [](DescriptionBytes& f) { f.string_offsets.assign(415, 0xFFFF); },
       "incompatible file: more string offsets than expected"},
      {"names not UTF-8", [](DescriptionBytes& f) { f.names = "bad\xff"; }, "input not utf-8"},
      {"names unterminated",
       [](DescriptionBytes& f) { f.names_size = static_cast<std::int16_t>(f.names.size()); },
       "incompatible file: missing null terminator for names section"},
      {"string without NUL", [](DescriptionBytes& f) { f.string_table.pop_back(); },
       "invalid file: missing NUL in string_table"},
      {"offset past the table", [](DescriptionBytes& f) { f.string_offsets[39] = 16; },
       "invalid file: offset past string_table"},
      {"negative offset", [](DescriptionBytes& f) { f.string_offsets[39] = 0x8000; },
       "invalid file: offset past string_table"},
      {"table larger than the file", [](DescriptionBytes& f) { f.string_table_size = 17; },
       "invalid file: string_table larger than the file"},
  };
  for (const Case& c : cases) {
    // A new sample for each case keeps one change from hiding the error of the next.
    DescriptionBytes file = sample();
    c.change(file);
    EXPECT_EQ(failure_of(file), c.text) << c.what;
  }
}

TEST(ParseDescription, ChecksTheHeaderInOrder) {
  // A bad magic number wins over everything after it.
  DescriptionBytes file = sample();
  file.magic = 0;
  file.names_size = 0;
  EXPECT_EQ(failure_of(file), "invalid magic number, found 0");
  // A negative size wins over a zero names size.
  file = sample();
  file.names_size = 0;
  // Both sizes are wrong here, so the message shows which check runs first.
  file.string_table_size = -5;
  EXPECT_EQ(failure_of(file), "incompatible file: length fields must be  >= -1");
}

}  // namespace
}  // namespace testrun

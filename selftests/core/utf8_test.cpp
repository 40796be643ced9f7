#include "runner/core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using testrun::decode_utf8_lossy;
using testrun::is_valid_utf8;
using testrun::utf8_sequence_length;

// The slow path: one sequence at a time from the first byte, no skipping of ASCII runs.
bool valid_one_by_one(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::ptrdiff_t n = utf8_sequence_length(bytes, pos);
    if (n < 0)
      return false;
    pos += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lossy_one_by_one(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::ptrdiff_t n = utf8_sequence_length(bytes, pos);
    if (n > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

struct Utf8Case {
  const char* name;
  std::string_view bytes;
  bool valid;
};

// Each is placed at every offset within and across the fast path's words and steps of
// four words, and cut off at its end as a read may leave it.
const Utf8Case CASES[] = {
    {"two-byte", "\xC3\xA9", true},
    {"three-byte", "\xE2\x82\xAC", true},
    {"four-byte", "\xF0\x9F\x98\x80", true},
    {"last code point", "\xF4\x8F\xBF\xBF", true},
    {"DEL and NUL", std::string_view("\x7F\0", 2), true},
    {"mixed run",
     "a\xC3\xA9\xE2\x82\xAC"
     "b\xF0\x9F\x98\x80",
     true},
    {"three-byte cut after two", "\xE2\x82", false},
    {"four-byte cut after three", "\xF0\x9F\x98", false},
    {"lone continuation", "\x80", false},
    {"overlong two-byte", "\xC0\xAF", false},
    {"overlong three-byte", "\xE0\x80\xAF", false},
    {"surrogate", "\xED\xA0\x80", false},
    {"past the last code point", "\xF4\x90\x80\x80", false},
    {"lead byte never used", "\xF5\x80\x80\x80", false},
    {"byte FF", "\xFF", false},
    {"lead followed by ASCII",
     "\xC3"
     "A",
     false},
};

TEST(Utf8Test, FastPathAgreesWithOneSequenceAtATimeAtEveryOffset) {
  for (const Utf8Case& c : CASES) {
    ASSERT_EQ(valid_one_by_one(c.bytes), c.valid) << c.name;
    for (std::size_t before = 0; before <= 70; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65}) {
        const std::string text =
            std::string(before, 'x') + std::string(c.bytes) + std::string(after, 'y');
        const std::string where = std::string(c.name) + " after " + std::to_string(before) +
                                  " bytes, before " + std::to_string(after);
        EXPECT_EQ(is_valid_utf8(text), c.valid) << where;
        EXPECT_EQ(decode_utf8_lossy(text), lossy_one_by_one(text)) << where;
        // Twice in one buffer: the second lies at another offset from the first.
        const std::string twice = text + text;
        EXPECT_EQ(is_valid_utf8(twice), c.valid) << where << ", twice";
        EXPECT_EQ(decode_utf8_lossy(twice), lossy_one_by_one(twice)) << where << ", twice";
      }
    }
  }
}

// A long ASCII text with one high byte at each position: the check must not skip it
// whichever word or step it falls in, the last byte included.
TEST(Utf8Test, OneHighByteAnywhereInALongAsciiRunIsSeen) {
  for (std::size_t size : {1, 8, 31, 32, 33, 63, 64, 65, 100, 130}) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'a');
      text[at] = '\x80';
      EXPECT_FALSE(is_valid_utf8(text)) << size << " at " << at;
      std::string expected = text.substr(0, at) + "\xEF\xBF\xBD" + text.substr(at + 1);
      EXPECT_EQ(decode_utf8_lossy(text), expected) << size << " at " << at;
    }
  }
}

}  // namespace

#include "tests/text_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

struct SearchCase {
  std::string_view text;
  std::string_view part;
};

// Parts whose scan byte (their first that is no letter or digit) stands first, inside, last
// or nowhere, against texts where it comes up without the rest of the part, more than once,
// and cut off by the end.
const SearchCase CASES[] = {
    {"no auto-pick here", "auto-pick"},
    {"auto-pick", "auto-pick"},
    {"auto-pic auto-picx xauto-pick", "auto-pick"},
    {"---------auto-pic", "auto-pick"},
    {"a-b-x a-b-c", "a-b-c"},
    {"<zor <zor-live-auto-pick> tail", "<zor-live-auto-pick>"},
    {"<zor-live-auto-pick", "<zor-live-auto-pick>"},
    {"pick> pick>", "pick>"},
    {"hookSpecificOutput", "hookSpecificOutput"},
    {"hookSpecificOutpu", "hookSpecificOutput"},
    {"anything", ""},
    {"", "-"},
    {"\xC3\xA9-x \xC3\xA9-y", "\xC3\xA9-y"},
};

// Every prefix and suffix of each text: the part at the very start, at the very end, cut
// short by either, and texts shorter than the part.
TEST(TextSearchTest, AgreesWithFindOnEveryPrefixAndSuffix) {
  for (const SearchCase& c : CASES) {
    for (std::size_t n = 0; n <= c.text.size(); ++n) {
      for (const std::string_view text : {c.text.substr(0, n), c.text.substr(n)}) {
        EXPECT_EQ(testrun::contains_text(text, c.part), text.find(c.part) != std::string_view::npos)
            << "'" << c.part << "' in '" << text << "'";
      }
    }
  }
}

// The same texts read in pieces of every size: after each piece the search says what a
// search of everything read so far says, so a part cut across two reads is found too.
TEST(TextSearchTest, GrowingSearchAgreesWithFindAfterEveryPiece) {
  for (const SearchCase& c : CASES) {
    for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
      testrun::GrowingSearch search{std::string(c.part)};
      std::size_t read = 0;
      do {
        read = std::min(read + piece, c.text.size());
        const std::string_view so_far = c.text.substr(0, read);
        search.advance(so_far);
        EXPECT_EQ(search.found(), so_far.find(c.part) != std::string_view::npos)
            << "'" << c.part << "' in '" << so_far << "', pieces of " << piece;
      } while (read < c.text.size());
    }
  }
}

// A long output of words with the part once, at each place near the end of a long run.
TEST(TextSearchTest, FindsThePartAfterALongRunOfNearMisses) {
  std::string text;
  while (text.size() < 100000)
    text += "auto pick auto-pic autopick a-";
  EXPECT_FALSE(testrun::contains_text(text, "auto-pick"));
  for (const std::size_t at : {std::size_t{0}, std::size_t{99999}, text.size()}) {
    std::string with = text;
    with.insert(at, "auto-pick");
    EXPECT_TRUE(testrun::contains_text(with, "auto-pick")) << at;
  }
}

}  // namespace

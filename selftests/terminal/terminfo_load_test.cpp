/*
 * Loads descriptions through load_description_from_settings from a temporary tree and fixed
 * variables, so the machine's own environment has no part in the result. Tests write files built
 * by DescriptionBytes, then name them through TERM. They cover a normal load, the fallback to the
 * built-in description and the refusals, and the last test pins that built-in description itself.
 */
#include "runner/terminal/terminfo_load.hpp"

#include <gtest/gtest.h>

#include "runner/terminal/msys_description.hpp"
#include "selftests/terminal/description_bytes.hpp"
#include "selftests/terminal/temp_directory.hpp"

namespace testrun {
namespace {

SettingsSnapshot settings_of(std::map<std::string, std::string, std::less<>> vars) {
  return SettingsSnapshot::read(Environment::fixed(std::move(vars)));
}

using testing::DescriptionBytes;
using testing::TempDirectory;

class LoadDescription : public ::testing::Test {
 protected:
  using Vars = std::map<std::string, std::string, std::less<>>;

  // TERMINFO_DIRS limits the search to the temporary tree.
  Vars vars(Vars more) const {
    // emplace keeps an existing entry, so a test that passes its own TERMINFO_DIRS overrides this
    // one.
    more.emplace("TERMINFO_DIRS", temp_.path().string());
    return more;
  }
  Expected<TerminalDescription, std::string> load(Vars more) const {
    return load_description_from_settings(settings_of(vars(std::move(more))));
  }

  TempDirectory temp_;
};

TEST_F(LoadDescription, ParsesTheFileNamedByTerm) {
  DescriptionBytes file;
  file.names = "mine|my terminal";
  // The file goes into a directory named after the first letter of the terminal name.
  temp_.write("m/mine", file.build());
  const auto result = load({{"TERM", "mine"}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().names.front(), "mine");
}

TEST_F(LoadDescription, FallsBackToMsysOnlyUnderMintty) {
  DescriptionBytes corrupt;
  corrupt.magic = 0x1234;
  temp_.write("b/broken", corrupt.build());
  temp_.write("d/dir/placeholder", "");  // a directory where the file should be

  // The three names fail in different ways: no file, a bad magic number, and a directory in place
  // of a file. The fallback must cover them all.
  for (const char* term : {"missing", "broken", "dir"}) {
    const auto plain = load({{"TERM", term}});
    ASSERT_FALSE(plain.ok()) << term;
    const auto mintty = load({{"TERM", term}, {"MSYSCON", "mintty.exe"}});
    ASSERT_TRUE(mintty.ok()) << term;
    EXPECT_EQ(mintty.value(), msys_description()) << term;
    // The fallback needs the full value "mintty.exe"; "mintty" is not enough.
    EXPECT_FALSE(load({{"TERM", term}, {"MSYSCON", "mintty"}}).ok()) << term;
  }
  EXPECT_EQ(load({{"TERM", "missing"}}).error(), "terminfo file not found");
  // The number is printed in octal: 0x1234 is 4660, or 11064.
  EXPECT_EQ(load({{"TERM", "broken"}}).error(), "invalid magic number, found 11064");
}

// The fallback replaces a description that could not be loaded, not a missing TERM.
TEST_F(LoadDescription, FailsWithoutTermEvenUnderMintty) {
  EXPECT_FALSE(load({{"MSYSCON", "mintty.exe"}}).ok());
}

TEST_F(LoadDescription, RefusesOversizedFiles) {
  std::string big = DescriptionBytes{}.build();
  // The start remains a valid description and the size is one byte over the limit, so the length
  // is the reason for refusal.
  big.resize(MAX_DESCRIPTION_FILE_BYTES + 1, 'x');
  temp_.write("h/huge", big);
  const auto result = load({{"TERM", "huge"}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "terminfo file too large");
}

TEST(MsysDescription, HoldsEightColoursAndTheirSequences) {
  const TerminalDescription d = msys_description();
  EXPECT_EQ(d.names, std::vector<std::string>{"cygwin"});
  EXPECT_TRUE(d.booleans.empty());
  // Whole maps are compared, so adding a capability to the built-in description also requires a
  // change here.
  EXPECT_EQ(d.numbers, (std::map<std::string, std::uint32_t, std::less<>>{{"colors", 8}}));
  EXPECT_EQ(d.strings,
            (std::map<std::string, std::string, std::less<>>{{"sgr0", "\x1b[0m"},
                                                             {"bold", "\x1b[1m"},
                                                             {"setaf", "\x1b[3%p1%dm"},
                                                             {"setab", "\x1b[4%p1%dm"}}));
}

}  // namespace
}  // namespace testrun

/*
 * Checks where a terminal's description file is looked for, and in which order. The fixture's find
 * and the list tests both go through settings_of, which turns a map of variables into the settings
 * the search reads, so a test states its whole environment. File tests build small trees in a
 * temporary directory and compare the path found; the list tests need no files.
 */
#include "runner/terminal/terminfo_search.hpp"

#include <gtest/gtest.h>

#include "selftests/terminal/temp_directory.hpp"

namespace testrun {
namespace {

SettingsSnapshot settings_of(std::map<std::string, std::string, std::less<>> vars) {
  return SettingsSnapshot::read(Environment::fixed(std::move(vars)));
}

using testing::TempDirectory;

class FindDescriptionFile : public ::testing::Test {
 protected:
  std::optional<std::filesystem::path> find(std::string_view name,
                                            std::map<std::string, std::string, std::less<>> vars) {
    return find_description_file(name, settings_of(std::move(vars)));
  }
  // Gives the absolute text that a variable needs, while write takes paths relative to the same
  // temporary directory.
  std::string dir(std::string_view sub) const { return (temp_.path() / sub).string(); }

  // The test framework makes a new fixture for each TEST_F, so files written by one test are not
  // seen by another.
  TempDirectory temp_;
};

TEST_F(FindDescriptionFile, PrefersTheFirstLetterDirectoryOverTheHexOne) {
  temp_.write("a/x/xterm", "letter");
  const auto hex = temp_.write("a/78/xterm", "hex");
  const auto letter = temp_.path() / "a/x/xterm";
  EXPECT_EQ(find("xterm", {{"TERMINFO", dir("a")}}), letter);
  // With the letter file gone the same search must fall back to 78, the hex code of "x".
  std::filesystem::remove(letter);
  EXPECT_EQ(find("xterm", {{"TERMINFO", dir("a")}}), hex);
}

TEST_F(FindDescriptionFile, NamesTheHexDirectoryByTheFirstCodePoint) {
  // The bytes C3 A9 are the UTF-8 form of U+00E9, so the directory is e9 and not c3, the first
  // byte.
  const auto file = temp_.write("a/e9/\xc3\xa9t", "");
  EXPECT_EQ(find("\xc3\xa9t", {{"TERMINFO", dir("a")}}), file);
}

TEST_F(FindDescriptionFile, SearchesTerminfoThenEachTerminfoDirsElementInOrder) {
  const auto in_b = temp_.write("b/v/vt1", "");
  const auto in_c = temp_.write("c/v/vt1", "");
  temp_.write("c/v/vt2", "");
  const auto in_a = temp_.write("a/v/vt2", "");
  // vt1 is in b and c, vt2 in a and c, vt3 nowhere. The leading directory that does not exist must
  // be passed over without ending the search.
  const std::string dirs = dir("missing") + ":" + dir("b") + ":" + dir("c");
  EXPECT_EQ(find("vt1", {{"TERMINFO_DIRS", dirs}}), in_b);
  EXPECT_EQ(find("vt1", {{"TERMINFO_DIRS", dir("c") + ":" + dir("b")}}), in_c);
  EXPECT_EQ(find("vt2", {{"TERMINFO", dir("a")}, {"TERMINFO_DIRS", dirs}}), in_a);
  EXPECT_EQ(find("vt3", {{"TERMINFO", dir("a")}, {"TERMINFO_DIRS", dirs}}), std::nullopt);
}

TEST(DescriptionSearchDirectories, ListsTerminfoThenTerminfoDirsWithEmptyElementsAsDefault) {
  using Paths = std::vector<std::filesystem::path>;
  // Splitting "::/opt/ti" at colons gives two empty elements and a path. Each empty one becomes
  // the default directory, and the duplicate is kept.
  EXPECT_EQ(description_search_directories(settings_of({{"TERMINFO_DIRS", "::/opt/ti"}})),
            (Paths{"/usr/share/terminfo", "/usr/share/terminfo", "/opt/ti"}));
  // The trailing colon also makes an empty element, and HOME adds nothing once TERMINFO_DIRS is
  // set.
  EXPECT_EQ(description_search_directories(
                settings_of({{"TERMINFO", "/t"}, {"TERMINFO_DIRS", "/a:"}, {"HOME", "/h"}})),
            (Paths{"/t", "/a", "/usr/share/terminfo"}));
  EXPECT_EQ(description_search_directories(settings_of({{"HOME", "/h"}})),
            (Paths{"/h/.terminfo", "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                   "/boot/system/data/terminfo"}));
  // Without HOME the list loses its .terminfo entry; no path is built from an empty home.
  EXPECT_EQ(description_search_directories(settings_of({})),
            (Paths{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                   "/boot/system/data/terminfo"}));
}

TEST_F(FindDescriptionFile, TerminfoDirsReplacesHomeAndTheFixedDirectories) {
  const auto home_file = temp_.write("home/.terminfo/z/zterm", "");
  EXPECT_EQ(find("zterm", {{"HOME", dir("home")}}), home_file);
  EXPECT_EQ(find("zterm", {{"HOME", dir("home")}, {"TERMINFO_DIRS", dir("none")}}), std::nullopt);
  // The fixed directories are skipped too: a name every system has is not found.
  EXPECT_EQ(find("vt100", {{"TERMINFO_DIRS", dir("none")}}), std::nullopt);
}

TEST_F(FindDescriptionFile, RefusesNamesThatLeaveTheDirectory) {
  // Each of these would name an existing file if it were joined to the directory.
  temp_.write("outside", "");
  temp_.write("a/x/x/y", "");
  // "../outside" starts with a dot, so a plain join would give a/./../outside, the file written
  // above; "x/y" would give a/x/x/y.
  for (const char* name : {"", ".", "..", "../outside", "x/y"}) {
    EXPECT_EQ(find(name, {{"TERMINFO", dir("a")}}), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace testrun

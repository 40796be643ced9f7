/*
 * Tests compare_or_write_golden on a file in a temporary directory made afresh for each test. A
 * table of cases sets the file's earlier content, calls the function with the regenerate flag
 * given directly, and then checks the result, the message and what is left on disk. A second test
 * checks that a mismatch tells the reader how to regenerate.
 */
#include "selftests/support/golden_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace selftest {
namespace {

namespace fs = std::filesystem;

class GoldenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "golden-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and `pattern`
    // holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file() const { return dir_ / "expected.txt"; }

  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // anything reads it.
  void put(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }

  std::optional<std::string> contents() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in)
      return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Counts everything in the directory, so a temporary file left behind by a rewrite would show
  // up.
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

struct GoldenCase {
  const char* name;
  std::optional<std::string> before;  // no file when empty
  std::string actual;
  bool regenerate;
  bool passes;
  std::string message_part;  // of the failure message
};

TEST_F(GoldenFile, ComparesOrRewritesAndFailsWhenAnythingChanged) {
  const GoldenCase cases[] = {
      {"same text", "a\nb\n", "a\nb\n", false, true, ""},
      {"other line", "a\nb\nc\n", "a\nB\nc\n", false, false,
       "at line 2\n  golden: \"b\"\n  actual: \"B\""},
      {"actual stops early", "a\nb\nc\n", "a\nb\n", false, false,
       "at line 3\n  golden: \"c\"\n  actual: \"\""},
      {"missing line feed", "a\n", "a", false, false,
       "at line 1\n  golden: \"a\"\n  actual: \"a\""},
      {"no golden file", std::nullopt, "a\n", false, false, "cannot read golden file"},
      {"regenerate, same text", "a\n", "a\n", true, true, ""},
      {"regenerate, other text", "a\n", "b\n", true, false, "rewrote golden file"},
      {"regenerate, no golden file", std::nullopt, "b\n", true, false, "rewrote golden file"},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one directory, so the previous case's file has to go first. Removing a file
    // that does not exist is no error here.
    fs::remove(file());
    if (c.before)
      put(*c.before);

    const ::testing::AssertionResult result =
        compare_or_write_golden(file(), c.actual, c.regenerate);

    EXPECT_EQ(static_cast<bool>(result), c.passes) << result.message();
    // An empty message_part is found at position 0 of any message, so the passing cases meet this
    // check as well.
    EXPECT_NE(std::string(result.message()).find(c.message_part), std::string::npos)
        << result.message();
    // Only a regenerate run touches the file, and it leaves nothing else behind.
    EXPECT_EQ(contents(), c.regenerate ? std::optional<std::string>(c.actual) : c.before);
    // Expects the golden file alone, or an empty directory when a plain comparison found no file.
    EXPECT_EQ(entries(), contents() ? 1u : 0u);
  }
}

TEST_F(GoldenFile, MismatchNamesTheSettingThatRegenerates) {
  put("a\n");
  const ::testing::AssertionResult result = compare_or_write_golden(file(), "b\n", false);
  EXPECT_NE(std::string(result.message()).find(std::string(REGENERATE_GOLDEN_SETTING) + "=1"),
            std::string::npos)
      << result.message();
}

}  // namespace
}  // namespace selftest

/*
 * Compares the help screens with stored golden texts and checks that print_help puts the same
 * screen on standard output.
 */
#include "runner/options/help_text.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "selftests/support/golden_file.hpp"

namespace testrun {
namespace {

TEST(HelpText, MatchesTheGoldenScreen) {
  EXPECT_GOLDEN(help_text("./suite"), "help.txt");
}

// The C++ conventions' screen: no option is experimental, the filters say what they match,
// and --repeat is there.
TEST(HelpText, TheCppConventionsScreenMatchesItsGolden) {
  EXPECT_GOLDEN(help_text("./suite", Conventions::Cpp), "help_cpp.txt");
}

// Derives the expected screen from the golden one, so only the program name may differ. The rfind
// with position 0 is a starts-with check: without it the replace below could cut unrelated text.
TEST(HelpText, EmptyArgumentListShowsDotsAsProgramName) {
  std::string expected = ::selftest::read_golden("help.txt");
  const std::string named = "Usage: ./suite ";
  ASSERT_EQ(expected.rfind(named, 0), 0u);
  expected.replace(0, named.size(), "Usage: ... ");
  EXPECT_EQ(help_text("..."), expected);
}

TEST(HelpText, PrintHelpWritesTheScreenToStandardOutput) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Empties the buffer first, or earlier output could end up in the temporary file.
  std::fflush(stdout);
  // Keeps the real standard output so that it is back in place before any check reports.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(file), STDOUT_FILENO);
  print_help("./suite");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);

  std::string written;
  // The redirected descriptor shares its offset with the file, which stands after the written text
  // until rewound.
  std::rewind(file);
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
    written.append(buffer, n);
  }
  std::fclose(file);
  EXPECT_GOLDEN(written, "help.txt");
}

// The parser accepts this spelling, so its absence from the screen is deliberate.
TEST(HelpText, HiddenSpellingIsNeverShown) {
  EXPECT_EQ(help_text("./suite").find("--nocapture"), std::string::npos);
}

}  // namespace
}  // namespace testrun

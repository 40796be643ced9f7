/*
 * Compares a text with a stored golden file and, on request, replaces the file with that text.
 * golden_matches finds the file under SELFTEST_GOLDEN_DIR, asks regenerating for the mode and
 * leaves the outcome to compare_or_write_golden. That function takes both as parameters, so it can
 * be run on any file without touching the environment.
 */
#include "selftests/support/golden_file.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace selftest {
namespace {

namespace fs = std::filesystem;

bool regenerating() {
  const char* value = std::getenv(REGENERATE_GOLDEN_SETTING);
  return value != nullptr && std::string_view(value) != "0";
}

// Returns nullopt when the file cannot be opened, which keeps a missing file apart from an empty
// one.
std::optional<std::string> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the file and renamed over it: tests running in parallel may regenerate
// the same golden file, and none may read it half-written.
void write_bytes(const fs::path& file, const std::string& text) {
  // The process id gives parallel test processes separate temporary files. Staying in the same
  // directory keeps the rename within one file system, where it replaces the target in one step.
  const fs::path temp = file.string() + ".new." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check matters: buffered text may reach the disk only now, and the
    // destructor would hide a failure.
    out.close();
    if (!out)
      throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, file);
}

// The line, counted from 1, on which two different texts first differ, and that line of
// each (without its line feed).
struct Difference {
  std::size_t line = 1;
  std::string golden;
  std::string actual;
};

std::string line_at(const std::string& text, std::size_t start) {
  if (start >= text.size())
    return {};
  // Without a further line feed, find gives npos, and npos - start is a huge count that substr
  // cuts to the end of the text.
  return text.substr(start, text.find('\n', start) - start);
}

Difference first_difference(const std::string& golden, const std::string& actual) {
  std::size_t at = 0;
  while (at < golden.size() && at < actual.size() && golden[at] == actual[at])
    ++at;
  Difference difference;
  std::size_t line_start = 0;
  // Both texts are equal before `at`, so line starts counted in `golden` hold for `actual` too.
  for (std::size_t i = 0; i < at; ++i) {
    if (golden[i] == '\n') {
      ++difference.line;
      line_start = i + 1;
    }
  }
  difference.golden = line_at(golden, line_start);
  difference.actual = line_at(actual, line_start);
  return difference;
}

}  // namespace

std::string read_golden(const std::string& name) {
  const fs::path file = fs::path(SELFTEST_GOLDEN_DIR) / name;
  std::optional<std::string> text = read_bytes(file);
  if (!text)
    throw std::runtime_error("cannot read " + file.string());
  return std::move(*text);
}

::testing::AssertionResult compare_or_write_golden(const fs::path& file, const std::string& actual,
                                                   bool regenerate) {
  const std::optional<std::string> golden = read_bytes(file);
  // An absent golden text never equals a string, so a missing file goes on to the branches below.
  // An equal text returns here even when regenerating, and the file is not rewritten.
  if (golden == actual)
    return ::testing::AssertionSuccess();
  if (regenerate) {
    write_bytes(file, actual);
    return ::testing::AssertionFailure()
           << "rewrote golden file " << file.string() << " with the actual text ("
           << REGENERATE_GOLDEN_SETTING << " is set); review the change and run again";
  }
  const std::string hint = std::string("\n(") + REGENERATE_GOLDEN_SETTING +
                           "=1 rewrites the golden file from the actual text)";
  if (!golden) {
    return ::testing::AssertionFailure()
           << "cannot read golden file " << file.string() << hint << "\nactual text:\n"
           << actual;
  }
  const Difference difference = first_difference(*golden, actual);
  return ::testing::AssertionFailure()
         << "differs from golden file " << file.string() << " at line " << difference.line
         << "\n  golden: " << ::testing::PrintToString(difference.golden)
         << "\n  actual: " << ::testing::PrintToString(difference.actual) << hint
         << "\nactual text:\n"
         << actual;
}

::testing::AssertionResult golden_matches(const char* actual_expression, const char*,
                                          const std::string& actual, const std::string& name) {
  const ::testing::AssertionResult result =
      compare_or_write_golden(fs::path(SELFTEST_GOLDEN_DIR) / name, actual, regenerating());
  if (result)
    return result;
  // Puts the source expression in front of the message, so a failed EXPECT_GOLDEN shows which
  // value was compared.
  return ::testing::AssertionFailure() << actual_expression << ": " << result.message();
}

}  // namespace selftest

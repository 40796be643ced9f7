// Parses the compiled descriptions installed on this machine and compares the result with
// what the system's own terminal tools make of the same files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>

#include "runner/core/settings_snapshot.hpp"
#include "runner/terminal/description_terminal.hpp"
#include "runner/terminal/terminfo_capability_names.hpp"
#include "runner/terminal/terminfo_delays.hpp"
#include "runner/terminal/terminfo_expand.hpp"
#include "runner/terminal/terminfo_load.hpp"
#include "runner/terminal/terminfo_parse.hpp"
#include "runner/terminal/terminfo_search.hpp"

namespace testrun {
namespace {

// Standard output of a shell command, or none when it fails.
std::optional<std::string> command_output(const std::string& command) {
  // Closing the pipe is what yields the command's exit status, so the deleter stores it in a
  // variable that outlives the pointer. unique_ptr does not call the deleter for a null pipe.
  struct PipeCloser {
    int* status;
    void operator()(std::FILE* pipe) const { *status = ::pclose(pipe); }
  };
  int status = -1;
  std::string output;
  {
    // The inner block ends the pointer's life before `status` is read; without it the check below
    // would still see -1.
    const std::unique_ptr<std::FILE, PipeCloser> pipe(::popen(command.c_str(), "r"),
                                                      PipeCloser{&status});
    if (!pipe)
      return std::nullopt;
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    // Reads until the end of the stream, so the command can finish writing before the pipe is
    // closed.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
      output.append(buffer.data(), n);
    }
  }
  // This is the raw wait status: a non-zero exit, a death by signal and a failed pclose all count
  // as failure.
  if (status != 0)
    return std::nullopt;
  return output;
}

// Both texts go into the shell command unquoted, so `arguments` may hold several words, such as
// "setaf 2", and neither may contain shell syntax.
std::optional<std::string> tput(std::string_view name, std::string_view arguments) {
  return command_output(std::string(TPUT_PROGRAM) + " -T " + std::string(name) + " " +
                        std::string(arguments) + " 2>/dev/null");
}

class InstalledDescription : public ::testing::TestWithParam<const char*> {
 protected:
  // A missing tool or description skips the test, since machines differ in what they install. A
  // description that is found but cannot be parsed is a failure.
  void SetUp() override {
    if (std::string_view(TPUT_PROGRAM).empty())
      GTEST_SKIP() << "tput is not installed";
    const auto path = find_description_file(GetParam(), process_settings());
    if (!path)
      GTEST_SKIP() << "no description of " << GetParam() << " on this machine";
    path_ = *path;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto parsed = parse_description(bytes.str());
    ASSERT_TRUE(parsed.ok()) << path_ << ": " << parsed.error();
    description_ = std::move(parsed).value();
  }

  // A missing capability gives "", the same value the callers use when tput fails, so a capability
  // absent on both sides compares equal. A failed expansion is recorded as a test failure before
  // "" is returned.
  std::string expand(std::string_view capability, std::vector<std::int32_t> params) {
    const auto found = description_.strings.find(capability);
    if (found == description_.strings.end())
      return "";
    const auto result = expand_capability(found->second, params);
    EXPECT_TRUE(result.ok()) << capability << ": " << result.error();
    // The tool applies delays instead of printing them; so does the terminal.
    return result.ok() ? strip_delays(result.value()) : "";
  }

  std::filesystem::path path_;
  TerminalDescription description_;
};

TEST_P(InstalledDescription, AgreesWithTputOnColoursAndReset) {
  const std::string name = GetParam();
  EXPECT_EQ(description_.names.front(), name);
  const auto colors = tput(name, "colors");
  ASSERT_TRUE(colors) << "tput colors failed";
  const auto count = description_.numbers.find("colors");
  // tput prints -1 for a number the description lacks. Its line end is cut off here; the string
  // capabilities below are compared whole.
  EXPECT_EQ(count == description_.numbers.end() ? "-1" : std::to_string(count->second),
            colors->substr(0, colors->find('\n')));

  for (const int colour : {1, 2, 3, 6}) {
    EXPECT_EQ(expand("setaf", {colour}), tput(name, "setaf " + std::to_string(colour)).value_or(""))
        << "setaf " << colour;
  }
  EXPECT_EQ(expand("sgr0", {}), tput(name, "sgr0").value_or("")) << "sgr0";
}

TEST_P(InstalledDescription, WritesTheSameColoursAsTputThroughTheTerminal) {
  const std::string name = GetParam();
  StringSink out;
  DescriptionTerminal terminal(description_, out);
  std::string expected;
  // GREEN is 2, so at least three colours are needed; with fewer, neither side adds a colour
  // sequence.
  if (terminal.colour_count() > colour::GREEN) {
    EXPECT_TRUE(terminal.set_foreground(colour::GREEN));
    // The placeholder text forces a mismatch if tput fails, where an empty string could hide it.
    expected += tput(name, "setaf 2").value_or("(tput failed)");
  }
  terminal.write("ok");
  expected += "ok";
  // Every description here that can reset has "sgr0"; the tool fails when it is missing.
  const auto sgr0 = tput(name, "sgr0");
  EXPECT_EQ(terminal.reset(), sgr0.has_value());
  expected += sgr0.value_or("");
  EXPECT_EQ(out.text(), expected);
}

// Every standard capability the tool lists must be one this parser found under the same
// name with the same number, and the other way round: this checks the name tables.
TEST_P(InstalledDescription, HasTheCapabilitiesInfocmpLists) {
  if (std::string_view(INFOCMP_PROGRAM).empty())
    GTEST_SKIP() << "infocmp is not installed";
  // The file lies at root/letter/name, so two steps up give the root that -A expects:
  // /usr/share/terminfo/x/xterm leads to /usr/share/terminfo. This makes infocmp read the same
  // tree as the parser. -1 puts one capability on a line.
  const auto listing = command_output(std::string(INFOCMP_PROGRAM) + " -1 -I -A " +
                                      path_.parent_path().parent_path().string() + " " +
                                      GetParam() + " 2>/dev/null");
  ASSERT_TRUE(listing) << "infocmp failed";

  std::set<std::string, std::less<>> known;
  for (const auto names : {std::span<const std::string_view>(terminfo_boolean_names()),
                           std::span<const std::string_view>(terminfo_number_names()),
                           std::span<const std::string_view>(terminfo_string_names())}) {
    known.insert(names.begin(), names.end());
  }
  std::set<std::string> listed;
  std::map<std::string, std::uint32_t> listed_numbers;
  std::istringstream lines(*listing);
  for (std::string line; std::getline(lines, line);) {
    // Capabilities are indented by a tab; the comment and the line of terminal names start in the
    // first column.
    if (line.empty() || line[0] != '\t')
      continue;
    // The name runs from after the tab to the first delimiter. In "\tcolors#8," the '#' is at
    // index 7, so 6 characters are taken: "colors". The same index is tested below to recognise a
    // number.
    const std::string item = line.substr(1, line.find_first_of("#=,", 1) - 1);
    if (!known.contains(item))
      continue;  // an extended capability
    listed.insert(item);
    // Base 0 lets stoul accept decimal and 0x forms alike, and parsing stops at the closing comma:
    // "0x100," gives 256.
    if (line[1 + item.size()] == '#') {
      listed_numbers[item] =
          static_cast<std::uint32_t>(std::stoul(line.substr(2 + item.size()), nullptr, 0));
    }
  }
  // Files in the 32-bit format mark absent numbers as 0xFFFFFFFF, which the parser keeps
  // as a value (only 0xFFFF means absent); the listing leaves them out.
  std::map<std::string, std::uint32_t> parsed_numbers;
  for (const auto& [capability, value] : description_.numbers) {
    if (value != 0xFFFFFFFFU)
      parsed_numbers.emplace(capability, value);
  }
  // Booleans, numbers and strings are merged into one set of names, as in the listing. The parsed
  // names are not filtered by `known`, so an extended capability in the description would show up
  // as a difference.
  std::set<std::string> parsed(description_.booleans.begin(), description_.booleans.end());
  for (const auto& [capability, value] : parsed_numbers)
    parsed.insert(capability);
  for (const auto& [capability, value] : description_.strings)
    parsed.insert(capability);
  EXPECT_EQ(parsed, listed);
  EXPECT_EQ(parsed_numbers, listed_numbers);
}

INSTANTIATE_TEST_SUITE_P(CommonTerminals, InstalledDescription,
                         ::testing::Values("xterm", "xterm-256color", "linux", "screen", "vt100",
                                           "ansi", "rxvt-unicode-256color", "tmux-256color",
                                           "screen-256color", "dumb"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "xterm-256color" becomes "xterm_256color". The results must
                           // stay distinct after the replacement.
                           std::string name = param.param;
                           for (char& c : name) {
                             if (c == '-' || c == '.')
                               c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace testrun

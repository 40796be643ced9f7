/*
 * Checks how parse_command_line cuts raw arguments into options and free arguments, or fails with
 * a message. Table rows go through outcome_of, which puts a program name in front, parses, and
 * flattens either result to one string, so a single text comparison covers success and failure
 * alike. The tests after the table look at what that text leaves out: the program name and the
 * lookup functions of ParsedArgs.
 */
#include "runner/options/command_line.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "runner/options/option_spec.hpp"

namespace testrun {
namespace {

// Every option that occurred ("name" for a flag, name=[values] for an option), then the free
// arguments.
std::string describe(const ParsedArgs& parsed) {
  std::string text;
  // Walks the option table rather than the arguments, so the text comes out in table order
  // whatever was typed first: "--nocapture --no-capture" reads "no-capture nocapture".
  for (const OptionSpec& row_spec : parsing_option_table()) {
    // An option without a long name, such as Z, is looked up and shown by its short one.
    const std::string& name = row_spec.long_name.empty() ? row_spec.short_name : row_spec.long_name;
    if (!parsed.is_present(name)) {
      continue;
    }
    text += name;
    // Brackets appear for value-taking options even around a single value, which tells an option
    // given with an empty value from a flag.
    if (row_spec.takes_value) {
      text += "=[";
      const std::vector<std::string> values = parsed.values_of(name);
      for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i > 0 ? "," : "") + values[i];
      }
      text += "]";
    }
    text += " ";
  }
  // Written even when there are none, so a row with no arguments at all expects "free=[]".
  text += "free=[";
  for (std::size_t i = 0; i < parsed.free.size(); ++i) {
    text += (i > 0 ? "," : "") + parsed.free[i];
  }
  return text + "]";
}

struct CommandLineCase {
  std::vector<std::string> args;  // after the program name
  std::string expected;           // describe() of the result, or "error: " + the failure
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside the type.
// The brackets keep argument boundaries visible in a failure.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  for (const std::string& arg : c.args)
    *os << "[" << arg << "]";
}

// The parser takes element 0 as the program name, so a stand-alone row must have one put in front
// or its first argument would be swallowed.
std::string outcome_of(const std::vector<std::string>& args) {
  std::vector<std::string> full{"./suite"};
  full.insert(full.end(), args.begin(), args.end());
  const auto result = parse_command_line(full);
  // The prefix keeps a failure apart from a description, so a row expecting success cannot match
  // an error message.
  return result.ok() ? describe(result.value()) : "error: " + result.error();
}

class CommandLineTable : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, CutsArgumentsOrFailsWithItsMessage) {
  EXPECT_EQ(outcome_of(GetParam().args), GetParam().expected);
}

// Rows name the outcome of the whole line, not of one token. For "-qZ" "-h", q is a flag, so
// reading goes on to Z; Z takes a value and its token is used up, so the next argument "-h"
// becomes that value and help stays unset: "quiet Z=[-h] free=[]".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    testing::Values(
        // Free arguments and where option processing ends.
        CommandLineCase{{}, "free=[]"}, CommandLineCase{{"-"}, "free=[-]"},
        CommandLineCase{{"alpha", "--exact", "beta"}, "exact free=[alpha,beta]"},
        CommandLineCase{{"--", "--list", "-q", "--"}, "free=[--list,-q,--]"},
        CommandLineCase{{"a", "--", "b"}, "free=[a,b]"},
        // Values come from the next argument whatever it looks like.
        CommandLineCase{{"--skip", "--list"}, "skip=[--list] free=[]"},
        CommandLineCase{{"--skip", "--"}, "skip=[--] free=[]"},
        CommandLineCase{{"--logfile", "-", "x"}, "logfile=[-] free=[x]"},
        CommandLineCase{{"--skip", "a", "--skip", "b", "--skip=c"}, "skip=[a,b,c] free=[]"},
        // Inline values after the first "=", possibly empty.
        CommandLineCase{{"--color="}, "color=[] free=[]"},
        CommandLineCase{{"--format=a=b"}, "format=[a=b] free=[]"},
        CommandLineCase{{"--test-threads=4"}, "test-threads=[4] free=[]"},
        // One-byte long names are short names.
        CommandLineCase{{"--h"}, "help free=[]"}, CommandLineCase{{"--q"}, "quiet free=[]"},
        CommandLineCase{{"--Z=unstable-options"}, "Z=[unstable-options] free=[]"},
        // Grouped short options; a value-taking one ends the token.
        CommandLineCase{{"-hq"}, "help quiet free=[]"},
        CommandLineCase{{"-Zunstable-options"}, "Z=[unstable-options] free=[]"},
        CommandLineCase{{"-qZunstable-options"}, "quiet Z=[unstable-options] free=[]"},
        CommandLineCase{{"-qZ", "-h"}, "quiet Z=[-h] free=[]"},
        CommandLineCase{{"-Zq"}, "Z=[q] free=[]"},
        // The hidden spelling and the visible one are separate options.
        CommandLineCase{{"--nocapture", "--no-capture"}, "no-capture nocapture free=[]"},
        // Missing values.
        CommandLineCase{{"--skip"}, "error: Argument to option 'skip' missing"},
        CommandLineCase{{"-Z"}, "error: Argument to option 'Z' missing"},
        CommandLineCase{{"-qZ"}, "error: Argument to option 'Z' missing"},
        CommandLineCase{{"--Z"}, "error: Argument to option 'Z' missing"},
        // Unknown names, as written.
        CommandLineCase{{"-qx"}, "error: Unrecognized option: 'x'"},
        CommandLineCase{{"--frob=1"}, "error: Unrecognized option: 'frob'"},
        CommandLineCase{{"---x"}, "error: Unrecognized option: '-x'"},
        CommandLineCase{{"--="}, "error: Unrecognized option: ''"},
        CommandLineCase{{"--LIST"}, "error: Unrecognized option: 'LIST'"},
        CommandLineCase{{"--l"}, "error: Unrecognized option: 'l'"},
        CommandLineCase{{"-\xC3\xA9"}, "error: Unrecognized option: '\xC3\xA9'"},
        // Flags refuse inline values, even empty ones.
        CommandLineCase{{"--list=yes"}, "error: Option 'list' does not take an argument"},
        CommandLineCase{{"--list="}, "error: Option 'list' does not take an argument"},
        CommandLineCase{{"--q=1"}, "error: Option 'q' does not take an argument"},
        // Duplicates, short and long forms counted together, in table order.
        CommandLineCase{{"-q", "--quiet"}, "error: Option 'quiet' given more than once"},
        CommandLineCase{{"-h", "-h"}, "error: Option 'help' given more than once"},
        CommandLineCase{{"-Za", "-Zb"}, "error: Option 'Z' given more than once"},
        CommandLineCase{{"--nocapture", "--nocapture"},
                        "error: Option 'nocapture' given more than once"},
        CommandLineCase{{"--show-output", "--list", "--show-output", "--list"},
                        "error: Option 'list' given more than once"},
        // The first offending argument wins, and wins over duplicates and help.
        CommandLineCase{{"-x", "--skip"}, "error: Unrecognized option: 'x'"},
        CommandLineCase{{"--list", "--list", "--frob"}, "error: Unrecognized option: 'frob'"},
        CommandLineCase{{"--help", "--frobnicate"}, "error: Unrecognized option: 'frobnicate'"}));

// The first element is taken whole: the "--x" inside it is not cut out as an option, while "-q"
// after it is parsed. With no elements at all the name falls back to dots and parsing still
// succeeds.
TEST(CommandLine, ProgramNameIsTheFirstArgumentOrDots) {
  const auto named = parse_command_line({"target/suite --x", "-q"});
  // Stops here on failure, because the lines below read the value of the result.
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named.value().program_name, "target/suite --x");

  const auto empty = parse_command_line({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().program_name, "...");
  EXPECT_TRUE(empty.value().free.empty());
}

// For a repeated option value_of gives the first value and values_of gives all of them in the
// order given, whether inline or separate. A flag that is present has no value, so value_of
// answers nullopt for it just as for an absent option.
TEST(CommandLine, QueriesTakeShortOrLongNames) {
  const auto result = parse_command_line({"p", "-q", "--skip", "a", "--skip=b", "-Zv"});
  ASSERT_TRUE(result.ok());
  // Refers into result, which therefore has to outlive it.
  const ParsedArgs& args = result.value();
  EXPECT_TRUE(args.is_present("q"));
  EXPECT_TRUE(args.is_present("quiet"));
  EXPECT_FALSE(args.is_present("list"));
  EXPECT_EQ(args.value_of("skip"), "a");
  EXPECT_EQ(args.values_of("skip"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(args.value_of("Z"), "v");
  EXPECT_EQ(args.value_of("quiet"), std::nullopt);
  EXPECT_EQ(args.value_of("logfile"), std::nullopt);
  EXPECT_TRUE(args.values_of("logfile").empty());
}

}  // namespace
}  // namespace testrun

/*
 * Gives a DescriptionTerminal altered copies of the built-in eight-colour description, or a bare
 * one for the reset order, and compares the exact bytes that reach a StringSink. A colour request
 * or reset is expanded, stripped of delays and then written. The capabilities are changed before
 * the terminal is constructed.
 */
#include "runner/terminal/description_terminal.hpp"

#include <gtest/gtest.h>

#include "runner/core/io_error.hpp"
#include "runner/terminal/msys_description.hpp"

namespace testrun {
namespace {

TerminalDescription eight_colours() {
  return msys_description();
}

TEST(DescriptionTerminal, WritesColourSequencesAroundText) {
  StringSink out;
  DescriptionTerminal terminal(eight_colours(), out);
  EXPECT_EQ(terminal.colour_count(), 8U);
  EXPECT_TRUE(terminal.set_foreground(colour::GREEN));
  terminal.write("ok");
  EXPECT_TRUE(terminal.reset());
  terminal.flush();
  EXPECT_EQ(out.text(), "\x1b[32mok\x1b[0m");
  // A count of 1 also shows that the colour change, the write and the reset did not flush by
  // themselves.
  EXPECT_EQ(out.flushes(), 1);
}

TEST(DescriptionTerminal, ShowsBrightColoursItLacksInTheirNormalForm) {
  struct Case {
    std::uint32_t colour;
    bool shown;
    const char* written;
  };
  // A bright colour is lowered by 8, so 9 is written as 1 and 15 as 7. 16 and 200 lie beyond the
  // bright range: the call returns false and writes nothing.
  for (const Case c : {Case{9, true, "\x1b[31m"}, Case{15, true, "\x1b[37m"},
                       Case{7, true, "\x1b[37m"}, Case{16, false, ""}, Case{200, false, ""}}) {
    StringSink out;
    DescriptionTerminal terminal(eight_colours(), out);
    EXPECT_EQ(terminal.set_foreground(c.colour), c.shown) << c.colour;
    EXPECT_EQ(out.text(), c.written) << c.colour;
  }
}

TEST(DescriptionTerminal, KeepsBrightColoursTheTerminalHas) {
  TerminalDescription sixteen = eight_colours();
  sixteen.numbers["colors"] = 16;
  sixteen.strings["setaf"] = "<%p1%d>";
  StringSink out;
  DescriptionTerminal terminal(sixteen, out);
  EXPECT_TRUE(terminal.set_foreground(9));
  EXPECT_EQ(out.text(), "<9>");
}

TEST(DescriptionTerminal, NeedsBothForegroundAndBackgroundForColour) {
  TerminalDescription no_setab = eight_colours();
  // Losing one half turns colour off, even for a request that needs just the foreground. Reset
  // does not depend on colour support and still writes.
  no_setab.strings.erase("setab");
  StringSink out;
  DescriptionTerminal terminal(no_setab, out);
  EXPECT_EQ(terminal.colour_count(), 0U);
  EXPECT_FALSE(terminal.set_foreground(colour::RED));
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(terminal.reset());
  EXPECT_EQ(out.text(), "\x1b[0m");

  TerminalDescription no_colors = eight_colours();
  no_colors.numbers.clear();
  EXPECT_EQ(DescriptionTerminal(no_colors, out).colour_count(), 0U);
}

TEST(DescriptionTerminal, ResetsWithTheFirstOfSgr0SgrAndOp) {
  struct Case {
    std::map<std::string, std::string, std::less<>> strings;
    bool reset;
    const char* written;
  };
  // The "B0" case shows that "sgr" is expanded with a first parameter of zero.
  const Case cases[] = {
      {{{"sgr0", "A"}, {"sgr", "B"}, {"op", "C"}}, true, "A"},
      {{{"sgr", "B%p1%d"}, {"op", "C"}}, true, "B0"},
      {{{"op", "C"}}, true, "C"},
      {{{"bold", "D"}}, false, ""},
  };
  for (const Case& c : cases) {
    TerminalDescription d;
    d.strings = c.strings;
    StringSink out;
    DescriptionTerminal terminal(d, out);
    EXPECT_EQ(terminal.reset(), c.reset) << c.written;
    EXPECT_EQ(out.text(), c.written);
  }
}

TEST(DescriptionTerminal, TurnsExpansionFailuresIntoIoErrorsWithoutWriting) {
  TerminalDescription bad = eight_colours();
  // The second %d finds the stack empty after the escape and the digit have been expanded. The
  // sink must still be empty, so expansion has to finish before the first byte is written.
  bad.strings["setaf"] = "\x1b[3%p1%d%d";
  bad.strings["sgr0"] = "\x1b[%l";
  StringSink out;
  DescriptionTerminal terminal(bad, out);
  try {
    terminal.set_foreground(colour::CYAN);
    FAIL() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_STREQ(error.what(), "stack is empty");
  }
  try {
    terminal.reset();
    FAIL() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_STREQ(error.what(), "a non-str was used with %l");
  }
  EXPECT_EQ(out.text(), "");
}

TEST(DescriptionTerminal, LeavesPaddingDelaysOut) {
  TerminalDescription d = eight_colours();
  d.strings["sgr0"] = "\x1b[m\x0f$<2>";
  d.strings["setaf"] = "$<1.5*/>\x1b[3%p1%dm$<x>";
  StringSink out;
  DescriptionTerminal terminal(d, out);
  terminal.set_foreground(colour::RED);
  terminal.reset();
  EXPECT_EQ(out.text(), "\x1b[31m$<x>\x1b[m\x0f");
}

TEST(DescriptionTerminal, WritesToAnOutputItOwns) {
  auto owned = std::make_unique<StringSink>();
  // Taken before the move; it stays valid as long as the terminal, which then owns the sink.
  StringSink* out = owned.get();
  DescriptionTerminal terminal(eight_colours(), std::move(owned));
  terminal.set_foreground(colour::YELLOW);
  terminal.write("w");
  EXPECT_EQ(out->text(), "\x1b[33mw");
}

}  // namespace
}  // namespace testrun

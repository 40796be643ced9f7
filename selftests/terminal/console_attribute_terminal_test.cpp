/*
 * Tests ConsoleAttributeTerminal and console_stdout_is_terminal against a fake console, so no real
 * one is needed. Each test fills in the fake's answers, builds the terminal over the fake and a
 * sink, and then compares the attribute words that reached the fake with the expected ones. The
 * words and the colour numbers order their bits differently: red is 4 in a word but colour 1, and
 * blue is 1 in a word but colour 4.
 */
#include "runner/terminal/console_attribute_terminal.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "runner/core/io_error.hpp"
#include "runner/terminal/stdout_terminal_console_rule.hpp"

namespace testrun {
namespace {

// Records the attribute words set, and what had been flushed by then.
class FakeConsole final : public ConsoleApi {
 public:
  // Tests set this before they build the terminal; nullopt stands for a query that failed.
  std::optional<std::uint16_t> attributes;
  std::vector<std::uint16_t> set;
  bool console_mode = false;
  std::optional<std::string> pipe;

  std::optional<std::uint16_t> text_attributes() override { return attributes; }
  void set_text_attributes(std::uint16_t value) override { set.push_back(value); }
  bool has_console_mode() override { return console_mode; }
  std::optional<std::string> pipe_name() override { return pipe; }
};

// Takes any text but throws on flush, to show which terminal calls let that error through.
class FailingFlushSink final : public ByteSink {
 public:
  void write(std::string_view) override {}
  void flush() override { throw IoError("flush failed"); }
};

TEST(ConsoleAttributeTerminal, ReadsDefaultsFromTheAttributeWord) {
  struct Case {
    std::optional<std::uint16_t> attributes;
    std::uint32_t foreground;
    std::uint32_t background;
  };
  // The low four bits hold the foreground and the next four the background. In 0x1E the foreground
  // 0xE is bright plus red plus green, so 8 + 1 + 2 = 11, and the background 0x1 is blue, colour
  // 4.
  const Case cases[] = {
      {0x07, 7, 0},   // white on black
      {0x1E, 11, 4},  // bright yellow on blue
      {0x9C, 9, 12},  // bright red on bright blue
      {0x52, 2, 5},   // green on magenta
      {0xF3, 6, 15},  // cyan on bright white
      {std::nullopt, 7, 0},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    console.attributes = c.attributes;
    StringSink out;
    ConsoleAttributeTerminal terminal(console, out);
    EXPECT_EQ(terminal.default_foreground(), c.foreground) << c.attributes.value_or(0xFFFF);
    EXPECT_EQ(terminal.default_background(), c.background) << c.attributes.value_or(0xFFFF);
    // Creating the terminal and asking for its defaults must not change the console.
    EXPECT_TRUE(console.set.empty());
  }
}

TEST(ConsoleAttributeTerminal, SetsEachColourWithItsBitsOverTheBackground) {
  // Indexed by the colour number without its bright bit: colour 1, red, has the bit 0x4, and
  // colour 4, blue, has 0x1.
  const std::uint16_t bits[] = {0x0, 0x4, 0x2, 0x6, 0x1, 0x5, 0x3, 0x7};
  for (std::uint32_t colour = 0; colour < 16; ++colour) {
    FakeConsole console;
    console.attributes = 0x17;  // white on blue
    StringSink out;
    ConsoleAttributeTerminal terminal(console, out);
    EXPECT_TRUE(terminal.set_foreground(colour));
    // Colour 9 gives 0x4 | 0x8 | 0x10 = 0x1C, bright red on the blue background of 0x17; nothing
    // of the old white foreground 0x7 may remain.
    const auto expected =
        static_cast<std::uint16_t>(bits[colour % 8] | (colour >= 8 ? 0x8 : 0) | 0x10);
    EXPECT_EQ(console.set, std::vector<std::uint16_t>{expected}) << colour;
  }
}

TEST(ConsoleAttributeTerminal, ResetRestoresTheAttributesReadAtCreation) {
  FakeConsole console;
  console.attributes = 0x9E;
  StringSink out;
  ConsoleAttributeTerminal terminal(console, out);
  console.attributes = 0x00;  // later changes to the console are not what reset restores
  terminal.set_foreground(colour::GREEN);
  EXPECT_TRUE(terminal.reset());
  // Green replaces only the low four bits of 0x9E, giving 0x92, and reset then writes back the
  // whole word 0x9E.
  EXPECT_EQ(console.set, (std::vector<std::uint16_t>{0x92, 0x9E}));
}

TEST(ConsoleAttributeTerminal, FailedQueryGivesWhiteOnBlack) {
  FakeConsole console;
  StringSink out;
  ConsoleAttributeTerminal terminal(console, out);
  // With no attributes to read, the terminal works from 0x07: cyan over its black background is
  // 0x03, and reset writes 0x07.
  terminal.set_foreground(colour::CYAN);
  terminal.reset();
  EXPECT_EQ(console.set, (std::vector<std::uint16_t>{0x03, 0x07}));
}

TEST(ConsoleAttributeTerminal, FlushesBeforeEachChangeAndIgnoresFlushErrors) {
  FakeConsole console;
  StringSink out;
  ConsoleAttributeTerminal terminal(console, out);
  terminal.write("ok");
  // A console attribute applies to text as it is printed, so text still buffered would come out in
  // the new colour unless it is flushed first. The count of 1 also shows that write alone does not
  // flush.
  terminal.set_foreground(colour::GREEN);
  EXPECT_EQ(out.flushes(), 1);
  terminal.reset();
  EXPECT_EQ(out.flushes(), 2);
  EXPECT_EQ(out.text(), "ok");

  FailingFlushSink failing;
  ConsoleAttributeTerminal broken(console, failing);
  // The colour calls must still report success when the flush before them throws.
  EXPECT_TRUE(broken.set_foreground(colour::RED));
  EXPECT_TRUE(broken.reset());
  EXPECT_THROW(broken.flush(), IoError);  // only the colour change ignores it
}

TEST(ConsoleStdoutIsTerminal, AcceptsConsolesAndMsysOrCygwinPtyPipes) {
  struct Case {
    bool console_mode;
    std::optional<std::string> pipe;
    bool terminal;
  };
  // A console mode is enough by itself. Otherwise the last part of the pipe name decides: it has
  // to start with "msys-" or "cygwin-" and also name a pty. So "\\other-msys-1-pty0" fails on its
  // start, the name ending in "-pipe" fails for lack of a pty, and "msys-x-pty" passes without any
  // backslash.
  const Case cases[] = {
      {true, std::nullopt, true},
      {false, std::nullopt, false},
      {false, "\\msys-1888ae32e00d56aa-pty0-from-master", true},
      {false, "\\Device\\NamedPipe\\cygwin-e022582115c10879-pty4-to-master", true},
      {false, "msys-x-pty", true},
      {false, "\\msys-1888ae32e00d56aa-pipe", false},
      {false, "\\other-msys-1-pty0", false},
      {false, "\\msys-pty\\name", false},  // only the part after the last backslash counts
      {false, "\\cygwin-", false},
      {false, "", false},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    console.console_mode = c.console_mode;
    console.pipe = c.pipe;
    EXPECT_EQ(console_stdout_is_terminal(console), c.terminal) << c.pipe.value_or("(none)");
  }
}

}  // namespace
}  // namespace testrun

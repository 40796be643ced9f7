/*
 * Fixes how find_envelope_line cuts text into lines and picks one, and what the payloads sent to
 * the hook look like. Both markers must stand on the same line, in their exact case, and the first
 * such line is returned without its line end.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/auto_pick_integration.hpp"

namespace {

// A CR is dropped only directly before a line feed. The envelope followed by CR and LF comes back
// bare, while with a lone CR at the end of the text it keeps that CR.
TEST(FindEnvelopeLineTest, FindsTheFirstLineHoldingBothMarkers) {
  const std::string envelope = R"({"hookSpecificOutput":{"x":"<zor-live-auto-pick>"}})";
  const struct {
    const char* label;
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"empty text", "", std::nullopt},
      {"only a line feed", "\n", std::nullopt},
      {"single line, no line end", envelope, envelope},
      {"final line feed", envelope + "\n", envelope},
      {"CR before LF is not part of the line", envelope + "\r\n", envelope},
      {"lone CR at the end stays", envelope + "\r", envelope + "\r"},
      {"CR inside a line stays", "hookSpecificOutput\rzor-live-auto-pick\n",
       "hookSpecificOutput\rzor-live-auto-pick"},
      {"other lines around it", "log line\r\n" + envelope + "\r\ntrailer\n", envelope},
      {"first match wins", "hookSpecificOutput zor-live-auto-pick 1\n" + envelope,
       "hookSpecificOutput zor-live-auto-pick 1"},
      {"markers on different lines", "hookSpecificOutput\nzor-live-auto-pick\n", std::nullopt},
      {"tag without brackets is enough", "hookSpecificOutput zor-live-auto-pick",
       "hookSpecificOutput zor-live-auto-pick"},
      {"case matters", "HookSpecificOutput zor-live-auto-pick", std::nullopt},
      {"empty lines before it", "\n\n" + envelope, envelope},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testrun::find_envelope_line(c.text), c.expected) << c.label;
  }
}

// A stray space or a renamed key in a payload would show up as a changed length.
TEST(PayloadTest, PayloadsHaveTheirExactLengths) {
  EXPECT_EQ(testrun::STARTUP_PAYLOAD.size(), 72u);
  EXPECT_EQ(testrun::WRAPPER_PAYLOAD.size(), 94u);
  EXPECT_EQ(testrun::clear_payload(testrun::TEST_SESSION_ID),
            R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})");
}

}  // namespace

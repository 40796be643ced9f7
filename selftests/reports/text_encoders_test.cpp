// The small text encoders shared by the JSON and XML reports and the time texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "runner/reports/json_escape.hpp"
#include "runner/reports/seconds_text.hpp"
#include "runner/reports/xml_text.hpp"

namespace testrun {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The shortest form has as many decimals as the nanosecond count needs and no more: 840 ms gives
// "0.84", and 3600 s has no point at all. The 7 ns row matters because a general floating-point
// format would switch to an exponent there.
TEST(SecondsText, ShortestFormRoundTripsWithoutExponent) {
  const struct {
    Duration time;
    const char* text;
  } cases[] = {
      {seconds(2), "2"},
      {milliseconds(500), "0.5"},
      {nanoseconds(123456789), "0.123456789"},
      {nanoseconds(7), "0.000000007"},
      {Duration{}, "0"},
      {seconds(3600), "3600"},
      {nanoseconds(1'000'000'001), "1.000000001"},
      {milliseconds(840), "0.84"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortest_seconds_text(c.time), c.text) << c.time.count() << " ns";
  }
}

TEST(SecondsText, FixedFormIsCorrectlyRounded) {
  EXPECT_EQ(test_time_text(nanoseconds(4'200'000)), "0.004s");
  EXPECT_EQ(test_time_text(milliseconds(250)), "0.250s");
  EXPECT_EQ(test_time_text(Duration{}), "0.000s");
  // 59.9996 s rounds up and the carry runs through the whole seconds; the result stays in seconds,
  // with no step to minutes.
  EXPECT_EQ(test_time_text(nanoseconds(59'999'600'000)), "60.000s");
  EXPECT_EQ(test_time_text(nanoseconds(1'999'400'000)), "1.999s");
  // 1.0749 s and 1.0751 s lie on either side of the midpoint 1.075. Rounding first to milliseconds
  // and then to hundredths would turn the lower one into 1.08.
  EXPECT_EQ(suite_time_text(nanoseconds(1'074'900'000)), "1.07s");
  EXPECT_EQ(suite_time_text(nanoseconds(1'075'100'000)), "1.08s");
  EXPECT_EQ(suite_time_text(seconds(125)), "125.00s");
}

TEST(JsonEscape, ReplacesExactlyTheListedBytes) {
  const struct {
    // A std::string, because the NUL row must hold its one byte; a C string would end before it.
    std::string raw;
    const char* escaped;
  } cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b", "\\b"},
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\f", "\\f"},
      {"\r", "\\r"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x0b", "\\u000b"},
      {"\x1f", "\\u001f"},
      {"\x1b[31m", "\\u001b[31m"},
      {"\x7f", "\\u007f"},
      {"a/b", "a/b"},
      {"gr\xC3\xBC\xC3\x9F \xE2\x9C\x93", "gr\xC3\xBC\xC3\x9F \xE2\x9C\x93"},
      {"\xFF", "\xFF"},
      {"say \"hi\"\n\tbye\\", "say \\\"hi\\\"\\n\\tbye\\\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_escape(c.raw), c.escaped) << c.raw;
}

TEST(JsonEscape, EveryAsciiByteReadsBackThroughAJsonParser) {
  std::string all;
  // Stops below 0x80: higher bytes are not escaped, and alone they would not be the valid UTF-8
  // the parser demands.
  for (int b = 0; b < 0x80; ++b)
    all += static_cast<char>(b);
  // json_escape returns only the inside of the string, so the quotes are added here.
  const auto parsed = nlohmann::json::parse("\"" + json_escape(all) + "\"");
  EXPECT_EQ(parsed.get<std::string>(), all);
}

// Line feeds are written between sections as references, and a run of them shares one gap without
// empty sections inside it. "]]>" and "<?" are split across two sections. Characters XML forbids
// become visible text such as #x1B, and a broken UTF-8 byte becomes U+FFFD.
TEST(XmlCdataText, FollowsTheSectionRules) {
  const struct {
    std::string raw;
    const char* cdata;
  } cases[] = {
      {"boom", "<![CDATA[boom]]>"},
      {"a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
      {"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
      {"\na", "<![CDATA[]]>&#xA;<![CDATA[a]]>"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"a\n\n\nb", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"a\r\nb", "<![CDATA[a\r]]>&#xA;<![CDATA[b]]>"},
      {"tab\there", "<![CDATA[tab\there]]>"},
      {"\x1b[31mred\x1b[0m", "<![CDATA[#x1B[31mred#x1B[0m]]>"},
      {std::string("nul\0", 4), "<![CDATA[nul#x00]]>"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "<![CDATA[#xFFFE#xFFFF\xEF\xBF\xBD]]>"},
      {"bad\xC3(", "<![CDATA[bad\xEF\xBF\xBD(]]>"},
      // The output's own "<![CDATA[" before a line feed is kept, not taken for an empty
      // section.
      {"<![CDATA[\nz", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[z]]>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xml_cdata_text(c.raw), c.cdata) << c.raw;
}

// Tab, line feed and carriage return need references because an XML parser turns raw ones in an
// attribute into spaces. The last row is an encoded surrogate: each of its three bytes is replaced
// on its own.
TEST(XmlAttributeText, WritesReferencesAndStandIns) {
  const struct {
    std::string raw;
    const char* value;
  } cases[] = {
      {"plain name", "plain name"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"line\nnext\ttab\rcr", "line&#xA;next&#x9;tab&#xD;cr"},
      {"\x1b\x01\x7f", "#x1B#x01\x7f"},
      {"'apostrophe'", "'apostrophe'"},
      {"\xEF\xBF\xBF", "#xFFFF"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xml_attribute_text(c.raw), c.value) << c.raw;
}

}  // namespace
}  // namespace testrun

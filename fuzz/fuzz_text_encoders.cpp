// The report text encoders, each checked against an independent reading of its output:
//  - JSON escaping, decoded back by a strict string decoder written here (and by
//    nlohmann-json when the input is valid UTF-8);
//  - the XML report, read back by libxml2: well-formed, one line, and the test name, the
//    failure message and the captured output come back as the text that was put in;
//  - lossy UTF-8 decoding, compared with a table-driven decoder written here.
// Every input is used whole for all three.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property_check.hpp"
#include "runner/core/byte_sink.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/core/utf8.hpp"
#include "runner/reports/json_escape.hpp"
#include "runner/reports/junit_writer.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/run_state.hpp"

namespace {

using namespace testrun;

// Writes the shortest form for the range c falls in. U+00E9 takes the two-byte branch: 0xC0 | 3
// gives C3 and 0x80 | 0x29 gives A9. Surrogates and values above 0x10FFFF aren't refused here, so
// callers must not pass them. reference_decode can't produce them, and decode_json_string joins
// surrogate pairs first.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ---- UTF-8 reference: the well-formed byte sequences table of the Unicode standard ----

struct ByteRange {
  // Both ends are inclusive.
  std::uint8_t lo, hi;
};
// Only the first `length` entries of bytes are meaningful; the rest are zero-filled and must not
// be matched against.
struct SequenceRow {
  std::size_t length;
  ByteRange bytes[4];
};

// The lead-byte ranges don't overlap, so a byte selects at most one row. The narrowed second bytes
// carry the special rules: A0 after E0 and 90 after F0 shut out overlong forms, 9F after ED shuts
// out surrogates, and 8F after F4 stops at U+10FFFF.
constexpr SequenceRow WELL_FORMED[] = {
    {1, {{0x00, 0x7F}}},
    {2, {{0xC2, 0xDF}, {0x80, 0xBF}}},
    {3, {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {3, {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

constexpr std::uint32_t REPLACEMENT = 0xFFFD;

// The flag can't be worked out from code_points, because a well-formed EF BF BD in the input also
// decodes to U+FFFD without being a replacement.
struct Decoded {
  std::vector<std::uint32_t> code_points;
  bool replaced = false;
};

// Each maximal subpart of an ill-formed sequence (the longest prefix of a well-formed row,
// at least one byte) becomes one U+FFFD.
Decoded reference_decode(std::string_view text) {
  Decoded decoded;
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  for (std::size_t pos = 0; pos < text.size();) {
    const SequenceRow* row = nullptr;
    for (const SequenceRow& candidate : WELL_FORMED) {
      if (at(pos) >= candidate.bytes[0].lo && at(pos) <= candidate.bytes[0].hi)
        row = &candidate;
    }
    // Stray continuation bytes, C0, C1 and F5 to FF start no row, so each one costs a single byte
    // and yields its own U+FFFD.
    if (row == nullptr) {
      decoded.code_points.push_back(REPLACEMENT);
      decoded.replaced = true;
      ++pos;
      continue;
    }
    // Starts at 1 because choosing the row already matched the lead byte. The size test must come
    // before at(), which does no bounds check.
    std::size_t matched = 1;
    while (matched < row->length && pos + matched < text.size() &&
           at(pos + matched) >= row->bytes[matched].lo &&
           at(pos + matched) <= row->bytes[matched].hi) {
      ++matched;
    }
    // Skips only the matched prefix, so the byte that broke the sequence is looked at again as a
    // possible lead. E2 82 41 gives one U+FFFD for two bytes and then 'A'; ED A0 80 gives three,
    // since A0 is outside 80 to 9F and neither remaining byte starts a row.
    if (matched < row->length) {
      decoded.code_points.push_back(REPLACEMENT);
      decoded.replaced = true;
      pos += matched;
      continue;
    }
    // Indexed by sequence length, so entry 0 is never used. For E2 82 AC the lead leaves 2, then 2
    // << 6 | 0x02 is 0x82, and 0x82 << 6 | 0x2C is 0x20AC.
    static constexpr std::uint8_t LEAD_MASK[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t c = at(pos) & LEAD_MASK[row->length];
    for (std::size_t k = 1; k < row->length; ++k)
      c = c << 6 | (at(pos + k) & 0x3F);
    decoded.code_points.push_back(c);
    pos += row->length;
  }
  return decoded;
}

std::string encode(const std::vector<std::uint32_t>& code_points) {
  std::string out;
  for (const std::uint32_t c : code_points)
    append_utf8(out, c);
  return out;
}

// Compares both library functions with the same reference: the decoded bytes, and validity as the
// absence of any replacement.
void check_utf8(std::string_view input, const Decoded& reference) {
  check(decode_utf8_lossy(input) == encode(reference.code_points), "lossy decoding differs");
  check(is_valid_utf8(input) == !reference.replaced, "validity differs");
}

// ---- JSON ----

std::optional<unsigned> hex_value(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// A strict decoder for one JSON string literal (quotes included) that must fill `literal`
// exactly. Bytes from 0x80 up are taken as they stand, so any input round-trips.
std::optional<std::string> decode_json_string(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"')
    return std::nullopt;
  std::string out;
  // Index of the next unread byte, shared with hex4 by reference. It never passes literal.size(),
  // which keeps the subtraction in hex4 from wrapping.
  std::size_t i = 1;
  const auto hex4 = [&]() -> std::optional<std::uint32_t> {
    if (literal.size() - i < 4)
      return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::optional<unsigned> digit = hex_value(literal[i + k]);
      if (!digit)
        return std::nullopt;
      value = value << 4 | *digit;
    }
    // Moves on only after all four digits were good.
    i += 4;
    return value;
  };
  while (i < literal.size()) {
    const char c = literal[i++];
    // An unescaped quote must be the last byte; anything after it makes the literal invalid.
    if (c == '"')
      return i == literal.size() ? std::optional(out) : std::nullopt;
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // be refused here.
    if (static_cast<unsigned char>(c) < 0x20)
      return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last byte has nothing to escape, and the switch below would read past the
    // end.
    if (i == literal.size())
      return std::nullopt;
    switch (literal[i++]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::optional<std::uint32_t> unit = hex4();
        // A low surrogate can't come first; it is only accepted as the second half of a pair.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
          return std::nullopt;
        std::uint32_t c32 = *unit;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
          // Near the end substr returns fewer than two characters, so the comparison fails instead
          // of reading beyond the literal.
          if (literal.substr(i, 2) != "\\u")
            return std::nullopt;
          i += 2;
          const std::optional<std::uint32_t> low = hex4();
          if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return std::nullopt;
          // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          c32 = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, c32);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

void check_json(std::string_view input) {
  const std::string escaped = json_escape(input);
  for (const char c : escaped) {
    const auto byte = static_cast<unsigned char>(c);
    // Stricter than JSON itself, which allows a raw 0x7F inside a string.
    check(byte >= 0x20 && byte != 0x7F, "control byte left unescaped");
  }
  const std::string literal = "\"" + escaped + "\"";
  const std::optional<std::string> decoded = decode_json_string(literal);
  check(decoded.has_value(), "escaped text is not a JSON string", escaped);
  check(*decoded == input, "escaped text decodes to something else", escaped);

  // The library refuses ill-formed UTF-8, so it can only be consulted for valid input;
  // decode_json_string covers the rest.
  if (is_valid_utf8(input)) {
    try {
      check(nlohmann::json::parse(literal).get<std::string>() == input,
            "nlohmann-json decodes something else", escaped);
    } catch (const nlohmann::json::exception& e) {
      fail("nlohmann-json refuses the escaped text", e.what());
    }
  }
}

// ---- XML report ----

// What a conforming parser must give back for text put into the report: the text decoded
// with replacement, and each character XML forbids shown as "#x" and its code.
std::string expected_xml_text(const Decoded& decoded) {
  std::string out;
  for (const std::uint32_t c : decoded.code_points) {
    char standin[8];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      std::snprintf(standin, sizeof standin, "#x%02X", static_cast<unsigned>(c));
      out += standin;
    } else if (c == 0xFFFE || c == 0xFFFF) {
      std::snprintf(standin, sizeof standin, "#x%04X", static_cast<unsigned>(c));
      out += standin;
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

// Shared between the libxml2 callback and check_junit, which must reset it before each parse.
int xml_errors = 0;

// Warnings are not counted. Errors the parser can recover from are, since it may still return a
// document after them.
void count_xml_error(void*, xmlErrorPtr error) {
  if (error != nullptr && error->level >= XML_ERR_ERROR)
    ++xml_errors;
}

// xmlGetProp returns an allocated copy that has to be released with xmlFree. The check aborts on a
// missing attribute, so the string is never built from null.
std::string attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  check(value != nullptr, "attribute missing", name);
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string content(xmlNodePtr node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Looks at direct children only. The returned nodes still belong to the document and are valid
// only while it lives.
std::vector<xmlNodePtr> children_named(xmlNodePtr parent, std::string_view name) {
  std::vector<xmlNodePtr> found;
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(child->name))
      found.push_back(child);
  }
  return found;
}

TestDescriptor descriptor(std::string_view name, TestKind kind) {
  TestDescriptor test;
  test.name = std::string(name);
  test.kind = kind;
  return test;
}

void check_junit(std::string_view input, const Decoded& decoded) {
  auto owned_sink = std::make_unique<StringSink>();
  // Bound before the pointer is moved away; the report is read through it later, so the writer
  // must keep the sink alive until then.
  const StringSink& sink = *owned_sink;
  JunitWriter writer{ReportOutput(std::move(owned_sink)), true};

  // The totals have to agree with the three results reported below: two failures and one pass.
  RunState state;
  state.total = 3;
  state.failed = 2;
  state.passed = 1;
  writer.run_started(3, std::nullopt);
  const std::string output(input);
  writer.test_finished({0, descriptor(input, TestKind::Integration),
                        TestOutcome::failed_with_message(output), Duration{1500000000}, output});
  writer.test_finished(
      {1, descriptor(input, TestKind::Unit), TestOutcome::ok(), std::nullopt, output});
  writer.test_finished(
      {2, descriptor(input, TestKind::Doc), TestOutcome::failed(), std::nullopt, output});
  check(!writer.run_finished(state), "run with failures reported as passed");

  const std::string& document = sink.text();
  // Line feeds in the input must not appear raw in the report, yet the checks below still expect
  // them back.
  check(document.find('\n') == document.size() - 1, "document is not one line", document);

  xml_errors = 0;
  xmlSetStructuredErrorFunc(nullptr, count_xml_error);
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "report.xml", "UTF-8",
                    XML_PARSE_NONET),
      &xmlFreeDoc);
  check(doc != nullptr && xml_errors == 0, "document is not well-formed", document);

  const xmlNodePtr root = xmlDocGetRootElement(doc.get());
  check(root != nullptr &&
            std::string_view("testsuites") == reinterpret_cast<const char*>(root->name),
        "root is not testsuites");
  const std::vector<xmlNodePtr> suites = children_named(root, "testsuite");
  check(suites.size() == 1, "not one testsuite");
  const std::vector<xmlNodePtr> cases = children_named(suites[0], "testcase");
  check(cases.size() == 3, "not three testcases", document);

  // Attribute values come back exactly; in CDATA a carriage return is a line end, which a
  // parser reads as a line feed.
  const std::string text = expected_xml_text(decoded);
  // Replacement is one for one, so a carriage return followed by a line feed is expected back as
  // two line feeds, not one.
  std::string cdata = text;
  for (char& c : cdata) {
    if (c == '\r')
      c = '\n';
  }

  check(attribute(cases[0], "classname") == "integration", "integration class name differs");
  check(attribute(cases[0], "name") == text, "test name does not come back", document);
  const std::vector<xmlNodePtr> failures = children_named(cases[0], "failure");
  check(failures.size() == 1, "not one failure element");
  check(attribute(failures[0], "message") == text, "message does not come back", document);
  for (const xmlNodePtr testcase : cases) {
    const std::vector<xmlNodePtr> outputs = children_named(testcase, "system-out");
    // Empty output must produce no element at all; otherwise each case has exactly one, whether it
    // passed or failed.
    check(outputs.size() == (input.empty() ? 0U : 1U), "captured output element count");
    if (!outputs.empty())
      check(content(outputs[0]) == cdata, "captured output does not come back", document);
  }
}

}  // namespace

// The fuzzer calls this once at startup, before any input, so the parser is set up a single time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  return 0;
}

// Empty input is checked too. check_utf8 runs first because check_json relies on is_valid_utf8,
// which has by then been compared with the reference for this input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Decoded decoded = reference_decode(input);
  check_utf8(input, decoded);
  check_json(input);
  check_junit(input, decoded);
  return 0;
}

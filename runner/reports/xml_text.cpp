#include "runner/reports/xml_text.hpp"

#include <cstdint>
#include <vector>

#include "runner/core/utf8.hpp"

namespace testrun {
namespace {

constexpr char HEX[] = "0123456789ABCDEF";

bool forbidden_control(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// U+FFFE and U+FFFF: EF BF BE and EF BF BF. `text` is valid UTF-8, so EF always leads.
bool forbidden_noncharacter(std::string_view text, std::size_t i) {
  return text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
         (text[i + 2] == '\xBE' || text[i + 2] == '\xBF');
}

// Valid UTF-8 text with every forbidden character replaced by its stand-in; returns the
// number of input bytes consumed at `i` and appends what stands for them.
std::size_t append_allowed(std::string& out, std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (forbidden_control(byte)) {
    out += "#x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
    return 1;
  }
  if (forbidden_noncharacter(text, i)) {
    out += text[i + 2] == '\xBE' ? "#xFFFE" : "#xFFFF";
    return 3;
  }
  out += text[i];
  return 1;
}

std::string_view attribute_reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\n':
      return "&#xA;";
    case '\t':
      return "&#x9;";
    case '\r':
      return "&#xD;";
    default:
      return {};
  }
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos)
      return lines;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string xml_attribute_text(std::string_view raw) {
  const std::string text = decode_utf8_lossy(raw);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view reference = attribute_reference(text[i]);
    if (!reference.empty()) {
      out += reference;
      ++i;
    } else {
      i += append_allowed(out, text, i);
    }
  }
  return out;
}

std::string xml_cdata_text(std::string_view raw) {
  const std::string decoded = decode_utf8_lossy(raw);
  std::string text;
  text.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size();)
    i += append_allowed(text, decoded, i);

  // Built line by line rather than by cutting sections at line feeds and then deleting
  // empty ones: deleting "<![CDATA[]]>" from the joined text would also eat a
  // "<![CDATA[" that the output itself holds just before a line feed.
  const std::vector<std::string_view> lines = split_lines(text);
  std::string out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n > 0)
      out += "&#xA;";
    const bool at_edge = n == 0 || n + 1 == lines.size();
    if (lines[n].empty() && !at_edge)
      continue;
    std::string section(lines[n]);
    replace_all(section, "]]>", "]]]]><![CDATA[>");
    replace_all(section, "<?", "<]]><![CDATA[?");
    out += "<![CDATA[";
    out += section;
    out += "]]>";
  }
  return out;
}

}  // namespace testrun

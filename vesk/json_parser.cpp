/*
 * Parses JSON by recursive descent over a view of the text, with one cursor that the methods share
 * and move forward. The value parser skips whitespace and chooses a method by the first byte;
 * objects and arrays call it again one level deeper. A syntax error at any level throws, and the
 * public function turns that into an error value, so callers get either a whole value or an offset
 * with a reason.
 */
#include "vesk/json_parser.hpp"

#include <cstdint>

namespace vesk {
namespace {

// The outermost value has depth 0 and 256 is still allowed, so 257 nested empty arrays parse and
// one more fails.
constexpr int MAX_DEPTH = 256;

// Thrown to leave the recursion from any depth in one step; it is caught in parse_json.
struct Failure {
  JsonError error;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue document() {
    JsonValue value = parse_value(0);
    skip_whitespace();
    if (pos_ != text_.size())
      fail("unexpected data after the JSON value");
    return value;
  }

 private:
  // The reported offset is wherever the cursor stands now, so a method must have it at the
  // offending byte before calling this.
  [[noreturn]] void fail(std::string reason) { throw Failure{{pos_, std::move(reason)}}; }

  bool at_end() const { return pos_ >= text_.size(); }
  // A NUL byte in the text gives the same result as the end of input, so callers that need to tell
  // them apart also ask at_end().
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  void skip_whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++pos_;
    }
  }

  void expect(char c) {
    if (peek() != c || at_end())
      fail(std::string("expected '") + c + "'");
    ++pos_;
  }

  JsonValue parse_value(int depth) {
    if (depth > MAX_DEPTH)
      fail("nesting too deep");
    skip_whitespace();
    if (at_end())
      fail("unexpected end of input");
    switch (peek()) {
      case '{':
        return parse_object(depth);
      case '[':
        return parse_array(depth);
      case '"': {
        JsonValue value;
        value.kind = JsonValue::Kind::String;
        value.text = parse_string();
        return value;
      }
      case 't':
        return parse_literal("true", JsonValue::Kind::Boolean, true);
      case 'f':
        return parse_literal("false", JsonValue::Kind::Boolean, false);
      case 'n':
        return parse_literal("null", JsonValue::Kind::Null, false);
      // Any other byte lands here, and one that cannot begin a number is refused there as an
      // invalid value.
      default:
        return parse_number();
    }
  }

  JsonValue parse_literal(std::string_view word, JsonValue::Kind kind, bool boolean) {
    // substr stops at the end of the text, so a cut-off "tru" just compares unequal. For "truex"
    // the word matches, and the caller then trips over the "x".
    if (text_.substr(pos_, word.size()) != word)
      fail("invalid literal");
    pos_ += word.size();
    JsonValue value;
    value.kind = kind;
    value.boolean = boolean;
    return value;
  }

  JsonValue parse_object(int depth) {
    JsonValue value;
    value.kind = JsonValue::Kind::Object;
    expect('{');
    skip_whitespace();
    if (peek() == '}' && !at_end()) {
      ++pos_;
      return value;
    }
    while (true) {
      skip_whitespace();
      if (peek() != '"' || at_end())
        fail("expected a string key");
      std::string key = parse_string();
      skip_whitespace();
      expect(':');
      // Repeated keys are all kept in input order; choosing between them is left to the lookup.
      value.members.emplace_back(std::move(key), parse_value(depth + 1));
      skip_whitespace();
      if (peek() == ',' && !at_end()) {
        ++pos_;
        // Going round again demands another key, which is how {"a":1,} is refused.
        continue;
      }
      expect('}');
      return value;
    }
  }

  JsonValue parse_array(int depth) {
    JsonValue value;
    value.kind = JsonValue::Kind::Array;
    expect('[');
    skip_whitespace();
    if (peek() == ']' && !at_end()) {
      ++pos_;
      return value;
    }
    while (true) {
      // After a comma a value must follow, so in [1,] the bracket reaches the number parser and
      // fails.
      value.items.push_back(parse_value(depth + 1));
      skip_whitespace();
      if (peek() == ',' && !at_end()) {
        ++pos_;
        continue;
      }
      expect(']');
      return value;
    }
  }

  bool digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  // Checks the grammar only and keeps the literal as text; no conversion takes place, so no range
  // or precision is lost here.
  JsonValue parse_number() {
    const std::size_t start = pos_;
    if (peek() == '-' && !at_end())
      ++pos_;
    if (!digit())
      fail("invalid value");
    // A leading zero stands alone: for "01" the number ends after the 0, and the 1 is then
    // unexpected to the caller.
    if (peek() == '0') {
      ++pos_;
    } else {
      while (digit())
        ++pos_;
    }
    if (peek() == '.' && !at_end()) {
      ++pos_;
      if (!digit())
        fail("expected a digit after the decimal point");
      while (digit())
        ++pos_;
    }
    if ((peek() == 'e' || peek() == 'E') && !at_end()) {
      ++pos_;
      if ((peek() == '+' || peek() == '-') && !at_end())
        ++pos_;
      if (!digit())
        fail("expected a digit in the exponent");
      while (digit())
        ++pos_;
    }
    JsonValue value;
    value.kind = JsonValue::Kind::Number;
    value.text = std::string(text_.substr(start, pos_ - start));
    return value;
  }

  std::uint32_t parse_hex4() {
    // Checking all four bytes up front lets the loop index the text without further tests.
    if (pos_ + 4 > text_.size())
      fail("truncated \\u escape");
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      // Each digit shifts the earlier ones up four bits: "00e9" builds 0, 0, 0xE, then 0xE9.
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail("invalid \\u escape");
      }
    }
    return code;
  }

  // The lead byte tells the length and each later byte carries six bits: 0xE9 becomes 0xC3 0xA9.
  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::uint32_t parse_escaped_code_point() {
    std::uint32_t code = parse_hex4();
    // A low half is valid only right after a high one, which consumes it below, so meeting one
    // here means it has no partner.
    if (code >= 0xDC00 && code <= 0xDFFF)
      fail("lone low surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u")
        fail("lone high surrogate");
      pos_ += 2;
      const std::uint32_t low = parse_hex4();
      if (low < 0xDC00 || low > 0xDFFF)
        fail("lone high surrogate");
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    return code;
  }

  std::string parse_string() {
    expect('"');
    std::string out;
    while (true) {
      if (at_end())
        fail("unterminated string");
      const char c = text_[pos_];
      // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
      // characters.
      if (static_cast<unsigned char>(c) < 0x20)
        fail("control character in string");
      ++pos_;
      if (c == '"')
        return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end())
        fail("unterminated string");
      switch (text_[pos_++]) {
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
        case 'u':
          append_utf8(out, parse_escaped_code_point());
          break;
        default:
          // The cursor has already passed the escape letter; stepping back makes the error offset
          // point at it.
          --pos_;
          fail("invalid escape");
      }
    }
  }

  // Not owned: the text must outlive the parser. The values built from it hold their own copies.
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::variant<JsonValue, JsonError> parse_json(std::string_view text) {
  try {
    return Parser(text).document();
  } catch (const Failure& failure) {
    return failure.error;
  }
}

}  // namespace vesk

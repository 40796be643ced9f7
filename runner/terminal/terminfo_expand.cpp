/*
 * Runs a capability string as a small stack program and returns the bytes it produces, or a
 * failure text. Plain characters are copied, while '%' sequences push, compute, print or jump,
 * sharing one stack, the parameters, two sets of variables and a read position that only moves
 * forward. Conditionals need no tree: a false test, or the end of a taken branch, scans ahead for
 * its partner. An error leaves from whatever depth by a private exception that the entry function
 * converts, so bytes produced before it are dropped.
 */
#include "runner/terminal/terminfo_expand.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace testrun {
namespace {

constexpr std::size_t PARAM_COUNT = 9;
// Limits a width or precision while its digits are read; the much smaller output limit applies
// later, when the field is built.
constexpr std::uint32_t MAX_FIELD_SIZE = std::numeric_limits<std::int32_t>::max();

// Thrown inside the expansion only; expand_capability turns it into a failure.
struct ExpandFailure {
  std::string text;
};

[[noreturn]] void fail(std::string text) {
  throw ExpandFailure{std::move(text)};
}

// A byte of the capability as text for a message; bytes above 0x7F are shown as the
// characters with those code points so the message stays valid UTF-8.
std::string byte_as_text(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80)
    return std::string(1, c);
  // The shift binds tighter than the or: 0xE9 gives the two bytes 0xC3 0xA9.
  return {static_cast<char>(0xC0 | byte >> 6), static_cast<char>(0x80 | (byte & 0x3F))};
}

// Options of one formatted number; the defaults are those of a bare "%d". has_precision is kept
// apart because a given precision of 0 differs from none.
struct FormatFlags {
  bool left = false;
  bool sign = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  std::uint32_t width = 0;
  bool has_precision = false;
  std::uint32_t precision = 0;
};

// Where a format pattern's next character belongs.
enum class PatternPart { Flags, Width, Precision };
constexpr std::string_view INVALID_FORMAT = "invalid format specifier";

// The state of a single expansion. run() moves the output away, so an object serves one call, and
// the capability is held as a view, so its bytes must outlive the object.
class Expansion {
 public:
  Expansion(std::string_view capability, std::span<const std::int32_t> params)
      : capability_(capability) {
    // The array is already zeroed when the body runs, so a span of two values leaves entries 2 to
    // 8 at 0.
    std::copy_n(params.begin(), std::min(params.size(), PARAM_COUNT), params_.begin());
  }

  // Hands the character after each '%' to sequence(), which consumes the rest of that sequence
  // itself and leaves pos_ at the next item. Values still on the stack at the end are ignored.
  std::string run() {
    while (!at_end()) {
      const char c = next();
      if (c != '%') {
        emit(std::string_view(&c, 1));
        continue;
      }
      if (at_end())
        fail("incomplete % sequence at end of string");
      sequence(next());
    }
    return std::move(out_);
  }

 private:
  bool at_end() const { return pos_ == capability_.size(); }
  // Does not check for the end, so at_end() must have returned false first.
  char next() { return capability_[pos_++]; }
  // The next character of a sequence; the string ending there fails with `text`.
  char next_of_sequence(std::string_view text) {
    if (at_end())
      fail(std::string(text));
    return next();
  }

  void emit(std::string_view bytes) {
    // The output grows only in this method, so it never exceeds the limit and the subtraction
    // cannot wrap.
    if (bytes.size() > MAX_EXPANSION_BYTES - out_.size())
      fail("expanded string too long");
    out_.append(bytes);
  }
  // Checked before padding is built, so a huge width never allocates.
  void reserve_field(std::uint32_t size) {
    if (size > MAX_EXPANSION_BYTES - out_.size())
      fail("expanded string too long");
  }

  std::int32_t pop() {
    if (stack_.empty())
      fail("stack is empty");
    const std::int32_t value = stack_.back();
    stack_.pop_back();
    return value;
  }
  void push(std::int32_t value) { stack_.push_back(value); }
  // Chosen for comparison results. An unsigned argument would match both overloads equally well
  // and not compile, which is why arithmetic results are cast to int32_t before they are pushed.
  void push(bool value) { stack_.push_back(value ? 1 : 0); }

  static bool is_binary_operator(char c) {
    return std::string_view("+-*/m&|^=<>AO").find(c) != std::string_view::npos;
  }
  static bool is_conversion(char c) {
    return c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 's';
  }
  // Flags, a width or a precision after '%': a formatted number follows.
  static bool starts_format_pattern(char c) {
    return c == ':' || c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9');
  }

  // The three sets tested first and the cases of the switch do not overlap, so the order of the
  // tests does not affect which handler runs. A new sequence letter has to keep it that way.
  void sequence(char c) {
    if (is_binary_operator(c))
      return binary(c);
    if (is_conversion(c))
      return format(c, FormatFlags{});
    if (starts_format_pattern(c))
      return format_pattern(c);
    switch (c) {
      case '%':
        emit("%");
        return;
      case 'c':
        return character();
      case 'p':
        return push_param();
      case 'P':
        return set_variable();
      case 'g':
        return get_variable();
      case '\'':
        return char_constant();
      case '{':
        return int_constant();
      // The stack holds numbers only, so a string length can never be taken.
      case 'l':
        fail("a non-str was used with %l");
      // Negative values count as false, as they do for 'A' and 'O': -1 gives 1 and 5 gives 0. "%t"
      // differs, taking any non-zero value as true.
      case '!':
        push(pop() <= 0);
        return;
      case '~':
        push(static_cast<std::int32_t>(~pop()));
        return;
      // Changes the stored parameters, so each later "%p1" or "%p2" sees the raised value, and a
      // second "%i" raises them again.
      case 'i':
        params_[0] = wrapping_add(params_[0], 1);
        params_[1] = wrapping_add(params_[1], 1);
        return;
      // These only mark the bounds that skip() looks for; met in normal flow they have no effect.
      case '?':
      case ';':
        return;
      // The condition is consumed. "%?%p1%t1%e2%;" prints "2" when the first parameter is 0,
      // because skip() resumes after "%e", and "1" when it is 5.
      case 't':
        if (pop() == 0)
          skip(true);
        return;
      // Met when a taken branch has run to its end, since a false test resumes after the "%e".
      // What remains up to "%;" is the branch not taken.
      case 'e':
        return skip(false);
      default:
        fail("unrecognized format option " + byte_as_text(c));
    }
  }

  void character() {
    // Only the low 8 bits count: 321 prints as 'A' (65), and 256 becomes 0 and is replaced like a
    // plain 0.
    auto byte = static_cast<unsigned char>(pop() & 0xFF);
    // A NUL would end the string for the terminal; terminals take 0x80 as a zero byte.
    if (byte == 0)
      byte = 0x80;
    const char out = static_cast<char>(byte);
    emit(std::string_view(&out, 1));
  }

  void push_param() {
    const char digit = next_of_sequence("bad param number");
    if (digit < '1' || digit > '9')
      fail("bad param number");
    push(params_[static_cast<std::size_t>(digit - '1')]);
  }

  // Gives the slot itself, so one lookup serves both reading and writing. Case selects the set, so
  // 'c' and 'C' are different variables. The caller passes the failure text because it depends on
  // the sequence.
  std::int32_t& variable(char name, std::string_view message) {
    if (name >= 'a' && name <= 'z')
      return dynamic_[static_cast<std::size_t>(name - 'a')];
    if (name >= 'A' && name <= 'Z')
      return static_[static_cast<std::size_t>(name - 'A')];
    fail(std::string(message));
  }
  void set_variable() {
    constexpr std::string_view message = "bad variable name in %P";
    // The name is read before the value is popped, so a bad name is reported even if the stack is
    // empty as well.
    std::int32_t& slot = variable(next_of_sequence(message), message);
    slot = pop();
  }
  void get_variable() {
    constexpr std::string_view message = "bad variable name in %g";
    push(variable(next_of_sequence(message), message));
  }

  // The quoted character may be a quote too: "%'''" pushes 39.
  void char_constant() {
    constexpr std::string_view message = "malformed character constant";
    const char c = next_of_sequence(message);
    if (next_of_sequence(message) != '\'')
      fail(std::string(message));
    // Going through unsigned char keeps bytes above 0x7F positive where char is signed.
    push(static_cast<std::int32_t>(static_cast<unsigned char>(c)));
  }

  void int_constant() {
    constexpr std::string_view message = "bad int constant";
    // 64 bits leave room for one more digit after a value that passed the limit, so the check sees
    // the excess before anything overflows. A sign is rejected, and "%{}" pushes 0.
    std::int64_t value = 0;
    for (char c = next_of_sequence(message); c != '}'; c = next_of_sequence(message)) {
      if (c < '0' || c > '9')
        fail(std::string(message));
      value = value * 10 + (c - '0');
      if (value > std::numeric_limits<std::int32_t>::max())
        fail("int constant too large");
    }
    push(static_cast<std::int32_t>(value));
  }

  // Unsigned addition wraps by definition, where signed overflow would be undefined: 2147483647
  // plus 1 gives -2147483648.
  static std::int32_t wrapping_add(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
  }

  void binary(char op) {
    // The right operand was pushed last and comes off first, so "%{7}%{2}%-" gives 5.
    const std::int32_t y = pop();
    const std::int32_t x = pop();
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    switch (op) {
      case '+':
        return push(static_cast<std::int32_t>(ux + uy));
      case '-':
        return push(static_cast<std::int32_t>(ux - uy));
      case '*':
        return push(static_cast<std::int32_t>(ux * uy));
      case '/':
        if (y == 0)
          fail("division by zero in %/");
        // The one quotient that does not fit: -2147483648 / -1 would be 2147483648.
        if (x == std::numeric_limits<std::int32_t>::min() && y == -1) {
          fail("division overflow in %/");
        }
        return push(x / y);
      case 'm':
        if (y == 0)
          fail("division by zero in %m");
        // The remainder is 0, but computing it overflows like the quotient would.
        if (y == -1)
          return push(0);
        return push(x % y);
      case '&':
        return push(static_cast<std::int32_t>(ux & uy));
      case '|':
        return push(static_cast<std::int32_t>(ux | uy));
      case '^':
        return push(static_cast<std::int32_t>(ux ^ uy));
      case '=':
        return push(x == y);
      case '<':
        return push(x < y);
      case '>':
        return push(x > y);
      case 'A':
        return push(x > 0 && y > 0);
      default:
        return push(x > 0 || y > 0);  // 'O'
    }
  }

  static void add_digit(std::uint32_t& field, char digit, std::string_view overflow) {
    const auto d = static_cast<std::uint32_t>(digit - '0');
    // Rearranged from field * 10 + d so that the test itself cannot overflow. With field at
    // 214748364, the digit 7 is accepted and 8 fails.
    if (field > (MAX_FIELD_SIZE - d) / 10)
      fail(std::string(overflow));
    field = field * 10 + d;
  }

  // A flag character's flag, or none.
  static bool* flag_of(char c, FormatFlags& flags) {
    switch (c) {
      case '-':
        return &flags.left;
      case '+':
        return &flags.sign;
      case ' ':
        return &flags.space;
      case '#':
        return &flags.alternate;
      case '0':
        return &flags.zero;
      default:
        return nullptr;
    }
  }

  // "%[[:]flags][width[.precision]]conversion", entered at the character after '%'.
  void format_pattern(char first) {
    FormatFlags flags;
    PatternPart part = PatternPart::Flags;
    // ':' lets "-" and "+" follow as flags; directly after '%' they are operators.
    char c = first == ':' ? next_of_sequence(INVALID_FORMAT) : first;
    // The first conversion letter ends the pattern. With 42 on the stack, "%:-5d" sets left, then
    // width 5, and prints "42" followed by three spaces.
    for (; !is_conversion(c); c = next_of_sequence(INVALID_FORMAT))
      part = pattern_character(c, part, flags);
    format(c, flags);
  }

  // One character of a format pattern before its conversion; returns the part that the
  // next character belongs to.
  static PatternPart pattern_character(char c, PatternPart part, FormatFlags& flags) {
    const bool digit = c >= '0' && c <= '9';
    if (part == PatternPart::Flags) {
      if (bool* flag = flag_of(c, flags)) {
        *flag = true;
        return part;
      }
      // Falls through so that this same digit is counted in the width. A '0' gets here only after
      // the width has begun: in "%05d" it is a flag, in "%10d" part of the width.
      if (digit)
        part = PatternPart::Width;
    }
    if (part == PatternPart::Width && digit) {
      add_digit(flags.width, c, "format width overflow");
      return part;
    }
    if (part != PatternPart::Precision && c == '.') {
      flags.has_precision = true;
      return PatternPart::Precision;
    }
    if (part == PatternPart::Precision && digit) {
      add_digit(flags.precision, c, "format precision overflow");
      return part;
    }
    // A second '.', or a flag after the width or precision has begun, ends here.
    fail(std::string(INVALID_FORMAT));
  }

  // Builds the field from the inside out: digits, zeros up to the precision, sign or base prefix,
  // then padding to the width. Only 'd' reads the value as signed, so -1 under "%x" prints
  // "ffffffff".
  void format(char conversion, const FormatFlags& flags) {
    const std::int32_t value = pop();
    if (conversion == 's')
      fail("non-number on stack with %s");
    const bool negative = conversion == 'd' && value < 0;
    auto magnitude = static_cast<std::uint32_t>(value);
    // Negating the unsigned form also works for -2147483648, whose magnitude has no int32_t form.
    if (negative)
      magnitude = 0U - magnitude;

    const std::uint32_t base = conversion == 'd' ? 10 : conversion == 'o' ? 8 : 16;
    const char* digit_chars = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    for (std::uint32_t rest = magnitude; rest != 0; rest /= base) {
      digits.insert(digits.begin(), digit_chars[rest % base]);
    }
    // The loop leaves no digits for zero. With an explicit precision of 0 it stays that way, so
    // "%.0d" prints nothing for 0.
    if (!flags.has_precision && magnitude == 0)
      digits = "0";
    if (flags.has_precision && flags.precision > digits.size()) {
      reserve_field(flags.precision);
      digits.insert(0, flags.precision - digits.size(), '0');
    }

    std::string prefix;
    if (conversion == 'd') {
      if (negative) {
        prefix = "-";
      } else if (flags.sign) {
        prefix = "+";
      } else if (flags.space) {
        prefix = " ";
      }
    } else if (flags.alternate && conversion == 'o') {
      // Adds a zero only where none leads already: "%#o" prints 8 as "010" and 0 as "0".
      if (digits.empty() || digits.front() != '0')
        digits.insert(0, "0");
    } else if (flags.alternate && magnitude != 0) {
      prefix = conversion == 'X' ? "0X" : "0x";
    }

    const std::size_t length = prefix.size() + digits.size();
    std::string field;
    if (flags.width > length) {
      reserve_field(flags.width);
      const std::size_t padding = flags.width - length;
      // Left alignment wins over zero padding, and a precision turns zero padding off. Zeros go
      // between sign and digits, so -5 prints as "-0005" under "%05d" and as "   -5" under "%5d".
      if (flags.left) {
        field = prefix + digits + std::string(padding, ' ');
      } else if (flags.zero && !flags.has_precision) {
        field = prefix + std::string(padding, '0') + digits;
      } else {
        field = std::string(padding, ' ') + prefix + digits;
      }
    } else {
      field = prefix + digits;
    }
    emit(field);
  }

  // After a false "%t" (`to_else`) skips to just after the matching "%e" or "%;"; after
  // "%e" skips to just after the matching "%;". Nested "%?" ... "%;" are skipped whole.
  void skip(bool to_else) {
    // Counts the nested conditionals still open, so that only a "%e" or "%;" of the current level
    // stops the scan. Running out of input is no failure; the expansion then just ends.
    std::size_t depth = 0;
    while (!at_end()) {
      // The scan consumes the byte after '%' as well, so in "%%;" the second '%' is not taken for
      // the start of "%;".
      if (next() != '%' || at_end())
        continue;
      const char c = next();
      if (c == '?') {
        ++depth;
      } else if (c == ';') {
        if (depth == 0)
          return;
        --depth;
      } else if (c == 'e' && to_else && depth == 0) {
        return;
      }
    }
  }

  std::string_view capability_;
  std::size_t pos_ = 0;
  std::array<std::int32_t, PARAM_COUNT> params_{};
  std::vector<std::int32_t> stack_;
  std::array<std::int32_t, 26> dynamic_{};
  std::array<std::int32_t, 26> static_{};
  std::string out_;
};

}  // namespace

Expected<std::string, std::string> expand_capability(std::string_view capability,
                                                     std::span<const std::int32_t> params) {
  // Only the private failure type is caught; other exceptions, such as std::bad_alloc, pass
  // through to the caller.
  try {
    return Expansion(capability, params).run();
  } catch (ExpandFailure& failure) {
    return Unexpected(std::move(failure.text));
  }
}

}  // namespace testrun

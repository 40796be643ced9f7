/*
 * Holds the parts of the text matchers that need no template: the string comparisons, the
 * descriptions and the regular expressions. The header's templates turn a value into a string_view
 * and call in here. A pattern is compiled once, on construction, and a failure is stored rather
 * than thrown; it surfaces when a match is tried.
 */
#include "runner/authoring/matchers.hpp"

#include <regex>
#include <stdexcept>

namespace testrun {
namespace detail {

// Declared in the header, so it must stay outside the unnamed namespace. Either `regex` holds a
// value or `error` says why not.
class CompiledRegex {
 public:
  std::optional<std::regex> regex;
  std::string error;  // why the pattern is none, when it is none
};

namespace {

// In words of our own: the library's texts differ between standard libraries.
const char* regex_error_text(std::regex_constants::error_type code) {
  namespace rc = std::regex_constants;
  switch (code) {
    case rc::error_collate:
      return "an invalid collating element name";
    case rc::error_ctype:
      return "an invalid character class name";
    case rc::error_escape:
      return "an invalid escape or a trailing backslash";
    case rc::error_backref:
      return "a back reference to a group that does not exist";
    case rc::error_brack:
      return "a [ without its ]";
    case rc::error_paren:
      return "a parenthesis without its partner";
    case rc::error_brace:
      return "a { without its }";
    case rc::error_badbrace:
      return "an invalid count in { }";
    case rc::error_range:
      return "an invalid character range";
    case rc::error_space:
      return "not enough memory to compile it";
    case rc::error_badrepeat:
      return "a repeat (*, +, ? or {) with nothing before it";
    case rc::error_complexity:
      return "a match too complex to try";
    case rc::error_stack:
      return "not enough memory to try the match";
    default:
      return "an error the library does not name";
  }
}

}  // namespace

// An empty `part` is found in every text, the empty one included; the same holds for prefixes and
// suffixes below.
bool text_contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool text_starts_with(std::string_view text, std::string_view part) {
  return text.starts_with(part);
}

bool text_ends_with(std::string_view text, std::string_view part) {
  return text.ends_with(part);
}

// Keeps the grouping readable: negating a combination of "is empty" and "has size 3" gives "not
// (is empty and has size 3)".
std::string operand_description(const std::string& inner, bool combined) {
  return combined ? "(" + inner + ")" : inner;
}

}  // namespace detail

std::string StartsWith::describe() const {
  return "starts with " + detail::print_text(prefix_);
}

std::string EndsWith::describe() const {
  return "ends with " + detail::print_text(suffix_);
}

Matches::Matches(std::string pattern) : pattern_(std::move(pattern)) {
  auto compiled = std::make_shared<detail::CompiledRegex>();
  try {
    // If this throws, the optional stays empty, which is how match_text knows the pattern is bad.
    compiled->regex.emplace(pattern_, std::regex::ECMAScript);
  } catch (const std::regex_error& error) {
    compiled->error = detail::regex_error_text(error.code());
  }
  // Shared as const from here on: copies of the matcher use the same compiled expression.
  regex_ = std::move(compiled);
}

bool Matches::match_text(std::string_view text) const {
  // Throwing, not returning false, keeps a negated matcher from passing on a bad pattern.
  if (!regex_->regex)
    throw std::invalid_argument(detail::print_text(pattern_) +
                                " is not a regular expression: " + regex_->error);
  // A valid pattern can still fail while matching, for complexity or memory; that becomes a
  // runtime_error, distinct from the invalid_argument above.
  try {
    return std::regex_match(text.begin(), text.end(), *regex_->regex);
  } catch (const std::regex_error& error) {
    throw std::runtime_error(detail::print_text(pattern_) +
                             " could not be tried: " + detail::regex_error_text(error.code()));
  }
}

std::string Matches::describe() const {
  return "matches " + detail::print_text(pattern_);
}

}  // namespace testrun

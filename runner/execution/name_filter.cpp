#include "runner/execution/name_filter.hpp"

#include <algorithm>
#include <cstddef>

namespace testrun {
namespace {

// The length of the UTF-8 character that starts at `at` (1 for a stray byte).
std::size_t character_length(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    ++end;
  return end - at;
}

bool has_glob(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// A tag pattern matches a tag as a glob when it holds one, else by equality.
bool tag_matches(std::string_view pattern, std::string_view tag) {
  return has_glob(pattern) ? glob_matches(pattern, tag) : pattern == tag;
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Greedy with one backtrack point, the last `*`: linear in practice, never exponential.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t += character_length(text, t);
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      star_text += character_length(text, star_text);
      t = star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool filter_matches(const TestDescriptor& test, std::string_view filter, bool exact,
                    Conventions conventions) {
  if (conventions == Conventions::Cpp) {
    if (filter.size() >= 2 && filter.front() == '[' && filter.back() == ']') {
      const std::string_view pattern = filter.substr(1, filter.size() - 2);
      return std::any_of(test.tags.begin(), test.tags.end(),
                         [&](const std::string& tag) { return tag_matches(pattern, tag); });
    }
    if (has_glob(filter))
      return glob_matches(filter, test.name);
  }
  // Byte comparison on purpose: no case folding or trimming.
  return exact ? test.name == filter : test.name.find(filter) != std::string::npos;
}

}  // namespace testrun

/*
 * Finds a text either in one pass or in an output that grows between calls. The growing search
 * hands the one-pass search just the tail not yet ruled out, and stops searching once it has a
 * hit.
 */
#include "tests/text_search.hpp"

#include <algorithm>
#include <cstring>

namespace testrun {

bool contains_text(std::string_view text, std::string_view part) {
  const auto is_word_byte = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  const auto anchor = std::find_if_not(part.begin(), part.end(), is_word_byte);
  // The size test also keeps the subtraction below from wrapping around.
  if (anchor == part.end() || part.size() > text.size())
    return text.find(part) != std::string_view::npos;
  const auto offset = static_cast<std::size_t>(anchor - part.begin());
  // The anchor's possible places: from its offset in the part to where the part still
  // fits after it.
  const std::size_t last = text.size() - part.size() + offset;
  // For "b:" in "ab: cd" the offset is 1 and the last place 5; the colon found at 2 has the part
  // compared from 1.
  for (std::size_t at = offset; at <= last;) {
    const void* hit = std::memchr(text.data() + at, *anchor, last + 1 - at);
    if (hit == nullptr)
      return false;
    const auto found = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (text.compare(found - offset, part.size(), part) == 0)
      return true;
    at = found + 1;
  }
  return false;
}

void GrowingSearch::advance(std::string_view text) {
  if (found_ || text.size() < part_.size())
    return;
  found_ = contains_text(text.substr(next_), part_);
  // Starts before this one are ruled out: after 10 bytes with a part of 3, the next search begins
  // at 8.
  next_ = text.size() - part_.size() + 1;
}

}  // namespace testrun

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testrun {

// Whether `part` occurs in `text`, as `text.find(part)` says, but quicker over a long
// output of letters and digits: the scan runs to the part's first byte that is neither,
// rare in most output, instead of to its first byte, which in a text of words comes up
// every few bytes and costs a comparison each time.
bool contains_text(std::string_view text, std::string_view part);

// Looks for one text in an output while it is read: each call searches only the bytes
// that came since the last (and the few before them that a part cut across two reads
// needs), while the cache still holds them, so that no pass over a large output is left
// for afterwards.
class GrowingSearch {
 public:
  explicit GrowingSearch(std::string part) : part_(std::move(part)) {}

  // `text`: the whole output so far; each call's is the last call's with more bytes.
  void advance(std::string_view text);
  const std::string& part() const { return part_; }
  // Whether the part occurs in the text of the last call.
  bool found() const { return found_; }

 private:
  std::string part_;
  std::size_t next_ = 0;  // the first place the part may still start at
  bool found_ = false;
};

}  // namespace testrun

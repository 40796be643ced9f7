#pragma once

#include <string_view>

namespace testrun {

// Whether `part` occurs in `text`, as `text.find(part)` says, but quicker over a long
// output of letters and digits: the scan runs to the part's first byte that is neither,
// rare in most output, instead of to its first byte, which in a text of words comes up
// every few bytes and costs a comparison each time.
bool contains_text(std::string_view text, std::string_view part);

}  // namespace testrun

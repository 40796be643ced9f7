#pragma once

#include <string_view>

#include "runner/core/conventions.hpp"
#include "runner/core/test_descriptor.hpp"

namespace testrun {

// Whether `pattern` matches the whole of `text`: `*` any run of bytes, `?` one character
// (a UTF-8 sequence), everything else itself. Pure.
bool glob_matches(std::string_view pattern, std::string_view text);

// Whether a name filter (or a --skip value) matches a test. The frame's conventions
// compare bytes: a substring, or the whole name with `exact`. The C++ conventions also
// take "[pattern]", which matches a test with a tag the pattern matches, and a filter with
// `*` or `?`, which is a glob over the whole name; other filters as the frame's.
bool filter_matches(const TestDescriptor& test, std::string_view filter, bool exact,
                    Conventions conventions);

}  // namespace testrun

#pragma once

#include <string>
#include <string_view>

namespace testrun {

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing each maximal ill-formed subsequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace testrun

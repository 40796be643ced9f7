#pragma once

#include <string>
#include <string_view>

namespace testrun {

// Escapes text for a JSON string value byte by byte: double quote, backslash and the
// control bytes 0x00-0x1F and 0x7F; every other byte, multi-byte UTF-8 included, is copied.
std::string json_escape(std::string_view bytes);

}  // namespace testrun

#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace testrun {

// How many capabilities of each kind the compiled description format knows by index.
inline constexpr std::size_t TERMINFO_BOOLEAN_COUNT = 44;
inline constexpr std::size_t TERMINFO_NUMBER_COUNT = 39;
inline constexpr std::size_t TERMINFO_STRING_COUNT = 414;

// The standard short capability names, by their index in the compiled tables.
std::span<const std::string_view, TERMINFO_BOOLEAN_COUNT> terminfo_boolean_names();
std::span<const std::string_view, TERMINFO_NUMBER_COUNT> terminfo_number_names();
std::span<const std::string_view, TERMINFO_STRING_COUNT> terminfo_string_names();

}  // namespace testrun

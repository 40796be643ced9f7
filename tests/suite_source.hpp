#pragma once

#include <cstdint>
#include <string_view>

#include "runner/core/source_path.hpp"
#include "runner/execution/abort.hpp"

namespace testrun {

// The suite's source file as the registry and every abort of the checks name it, with the
// build platform's directory separator.
inline constexpr SourcePath SUITE_SOURCE{"tests/auto_pick_integration.cpp"};
inline constexpr std::string_view SUITE_SOURCE_PATH = SUITE_SOURCE.view();

// A fixed position in the suite's source; positions are data of the suite, not the lines
// of whichever file happens to hold the code today.
constexpr SourceSite suite_site(std::uint32_t line, std::uint32_t column) {
  return SourceSite{SUITE_SOURCE_PATH, line, column};
}

}  // namespace testrun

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

// A position in the suite's source as the registry states it (auto_pick_registry.cpp: the
// checks stand at lines 140, 194, 237 and 277). These positions are fixed data of the suite,
// which its reports print and its end-to-end texts compare: they are not lines of
// tests/auto_pick_integration.cpp as it stands today, and do not move when it is edited.
constexpr SourceSite registered_site(std::uint32_t line, std::uint32_t column) {
  return SourceSite{SUITE_SOURCE_PATH, line, column};
}

}  // namespace testrun

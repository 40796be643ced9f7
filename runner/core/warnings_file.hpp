#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// Appends `warning` as a line to the warnings file a test launcher named, besides its
// line on standard error. No file: nothing to do. A file that cannot be written loses the
// line, as a standard error nobody reads does: a warning never stops a run.
void copy_warning(const std::optional<std::string>& path, std::string_view warning);

}  // namespace testrun

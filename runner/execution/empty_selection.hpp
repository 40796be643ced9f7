#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/options/run_options.hpp"

namespace testrun {

// The one-line refusal of a run whose name filters (the command line's, a test launcher's)
// select no test, by the C++ conventions: a typo in a CI filter must not pass. None when
// the conventions are the frame's, no name filter is given, the setting allows an empty
// selection, or the filters select tests (a shard that gets none of them passes, and so
// does a run whose --skip, --ignored or --exclude-should-panic leave nothing).
std::optional<std::string> empty_selection_error(const RunOptions& options,
                                                 const std::vector<TestDescriptor>& registered);

}  // namespace testrun

#pragma once

namespace testrun {

// The one status of a run that did not pass, whatever ended it: a failed test, an option
// or setting error, an I/O error, a test calling exit(), a test process that died.
inline constexpr int RUN_FAILED_EXIT_STATUS = 101;

}  // namespace testrun

#pragma once

#include <optional>
#include <string>

namespace testrun {

// Where a supervisor starts its own program again as the test process (Windows), the
// program learns it is that process from an entry of its environment, which names the
// handles it inherited. The entry is read once and taken out of the environment, so that
// a program a test starts (a death check's child among them) never takes it for its own.
inline constexpr const char* TEST_PROCESS_ENTRY = "TESTRUN_TEST_PROCESS_HANDLES";

// The entry's value when this process was started as a test process.
const std::optional<std::string>& test_process_entry();

// A test process leaves the report files, their locks and a launcher's mark to the
// supervisor, which took them before it started it.
inline bool started_as_test_process() {
  return test_process_entry().has_value();
}

}  // namespace testrun

#pragma once

#include <map>
#include <string>
#include <vector>

#include "selftests/support/child_process.hpp"

namespace selftest {

// How a child's standard output is made to fail.
enum class UnwritableStdout {
  ClosedPipe,  // a pipe whose reading end is closed before the child starts: EPIPE
  FullDevice,  // /dev/full: every write fails with ENOSPC
  Closed,      // no descriptor 1 at all
};

// Runs a program like run_child, but with a standard output that rejects every write.
// `out` of the result stays empty; standard error is captured as usual.
ChildResult run_child_with_unwritable_stdout(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::map<std::string, std::string>& env,
                                             UnwritableStdout how);

}  // namespace selftest

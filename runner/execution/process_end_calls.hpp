#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace testrun {

// The system calls behind how the process ends (process_end.hpp).

// Creates the directory `path`, private to the user; 0 or the error number (EEXIST when
// something exists there).
int make_private_dir(const std::string& path);

// Kills the process group `group` at once; on Windows, which has no groups here, the
// process with that id.
void kill_group(pid_t group);

// Blocks the calling thread for good.
[[noreturn]] void block_forever();

// Runs `handler` when the process ends through exit(), with the status exit() was given
// when it is known (on Windows only for calls bound to the frame at link time).
using ExitHandler = void (*)(std::optional<int> status);
void call_at_exit(ExitHandler handler);

}  // namespace testrun

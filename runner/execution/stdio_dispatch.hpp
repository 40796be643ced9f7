#pragma once

#include <cstdio>

#include "runner/execution/stdio_writers.hpp"

namespace testrun {

// C stdio's standard streams as they were before route_stdio.
struct SavedStdio {
  FILE* stdout_file = nullptr;
  FILE* stderr_file = nullptr;
};

// Makes C stdio's stdout and stderr hand every write to `write` on the calling thread,
// unbuffered: on POSIX by replacing the streams, on Windows, where they cannot be
// replaced, by binding the standard writers to the dispatch at link time.
SavedStdio route_stdio(StdioWrite write);
void restore_stdio(const SavedStdio& saved);

}  // namespace testrun

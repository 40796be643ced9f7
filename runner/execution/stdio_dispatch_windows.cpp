#include "runner/execution/stdio_dispatch.hpp"

namespace testrun {

// The C runtime's stdout and stderr are entries of its own stream table, not assignable
// globals, and a stream cannot be given a write function of its own: C stdio is not
// captured here. Each standard stream is unbuffered instead, so that what a test prints
// with it reaches the descriptor at once, in order with the report.
SavedStdio route_stdio(StdioWrite) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return {};
}

void restore_stdio(const SavedStdio&) {}

}  // namespace testrun

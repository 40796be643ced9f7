#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct PipedRun {
  int wait_status = 0;
  std::string out;
  std::string err;
};

// The plainest way to run a program with all three standard streams on pipes: posix_spawn,
// one thread writing the input (when given) and two threads draining the outputs into
// strings. Returns nothing when the program cannot be started.
std::optional<PipedRun> run_piped(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env,
                                  const std::optional<std::string>& input);

}  // namespace bench

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "selftests/e2e/suite_run.hpp"

namespace e2e {

// Runs a built suite executable in clean_environment(settings) with its standard output
// on a fresh pseudo-terminal, so that automatic colour can turn on. Returns standard
// output as the terminal passed it on (line ends back to "\n", thread ids and times
// masked) and the exit status in `status`; none where pseudo-terminals are unavailable.
std::optional<SuiteRun> run_suite_on_terminal(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const Settings& settings = {});

}  // namespace e2e

#include "runner/supervision/started_test_process.hpp"

namespace testrun {

// The test process is forked: it never starts as a program of its own.
const std::optional<std::string>& test_process_entry() {
  static const std::optional<std::string> none;
  return none;
}

}  // namespace testrun

/*
 * Builds whole lines of report text, each ending in a newline, and returns them as strings without
 * writing anything itself.
 */
#include "runner/reports/report_lines.hpp"

#include "runner/core/time_limits.hpp"

namespace testrun {

std::string discovered_line(std::string_view name, std::string_view kind_word) {
  std::string line(name);
  line += ": ";
  line += kind_word;
  line += '\n';
  return line;
}

std::string running_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  std::string line = "\nrunning " + std::to_string(test_count);
  line += test_count == 1 ? " test" : " tests";
  // Tests whether a seed is present, not its value, so a seed of 0 is still printed.
  if (shuffle_seed)
    line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  line += '\n';
  return line;
}

std::string long_running_line(std::string_view name) {
  std::string line = "test ";
  line += name;
  line +=
      " has been running for over " + std::to_string(LONG_RUNNING_NOTICE_SECONDS) + " seconds\n";
  return line;
}

}  // namespace testrun

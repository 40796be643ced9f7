/*
 * Cuts a console report in one pass, with a single index carried through three loops, so that
 * tests can sort the lines whose order varies and compare the others exactly.
 */
#include "selftests/e2e/parallel_report.hpp"

#include <algorithm>

#include "selftests/e2e/suite_run.hpp"

namespace e2e {

ParallelReport split_parallel_report(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  ParallelReport report;
  std::size_t i = 0;
  for (; i < lines.size() && i < 2; ++i)
    report.head += lines[i];
  // Stops at the empty line without consuming it, so rest begins with it.
  for (; i < lines.size() && lines[i] != "\n"; ++i)
    report.result_lines.push_back(lines[i]);
  for (; i < lines.size(); ++i)
    report.rest += lines[i];
  return report;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::size_t position_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

}  // namespace e2e

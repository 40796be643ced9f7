#pragma once

#include <string>
#include <vector>

namespace e2e {

// A console report of a run with several threads, cut where the completion order shows:
// the opening lines, the result lines (in the order written) and the rest from the empty
// line after them.
struct ParallelReport {
  std::string head;
  std::vector<std::string> result_lines;
  std::string rest;
};

ParallelReport split_parallel_report(const std::string& out);

std::vector<std::string> sorted(std::vector<std::string> lines);

// Position of `line` among `lines`, or lines.size() when absent.
std::size_t position_of(const std::vector<std::string>& lines, const std::string& line);

}  // namespace e2e

/*
 * Prints one list of kept results twice under the same heading, first the captured outputs and
 * then an index of names.
 */
#include "runner/reports/result_section.hpp"

#include <algorithm>
#include <string>

#include "runner/reports/put_pieces.hpp"
#include "runner/core/utf8.hpp"

namespace testrun {

void put_section(ReportOutput& out, const std::vector<RunState::Entry>& entries,
                 std::string_view label) {
  const std::string heading = "\n" + std::string(label) + ":\n";
  put_text(out, heading);

  // Views into the descriptors of `entries`, so sorting them copies no name and leaves the list
  // order alone.
  std::vector<std::string_view> names;
  std::string block;
  for (const auto& [test, output] : entries) {
    names.push_back(test.name);
    if (output.empty())
      continue;
    block += "---- " + test.name + " stdout ----\n";
    block += decode_utf8_lossy(output);
    block += '\n';
  }
  // When no entry has output, the two headings follow each other directly.
  if (!block.empty()) {
    put_text(out, "\n");
    put_text(out, block);
  }

  put_text(out, heading);
  std::sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    put_text(out, "    " + std::string(name) + "\n");
  }
}

}  // namespace testrun

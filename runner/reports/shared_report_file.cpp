/*
 * Finds two settings of a run that would write to one file and words the error for them, comparing
 * files by identity and not by the spelling of their paths.
 */
#include "runner/reports/shared_report_file.hpp"

#include "runner/core/quoted_text.hpp"

namespace testrun {

std::optional<std::pair<std::size_t, std::size_t>> first_shared_file(
    const std::vector<ReportFileUse>& uses) {
  // The pair with the earliest second use wins: for identities A, B, B, A the result is {1, 2},
  // not {0, 3}.
  for (std::size_t second = 1; second < uses.size(); ++second) {
    if (!uses[second].identity)
      continue;
    for (std::size_t first = 0; first < second; ++first) {
      // A first use without an identity never matches, since `second` is known to have one here.
      if (uses[first].identity == uses[second].identity)
        return std::pair{first, second};
    }
  }
  return std::nullopt;
}

std::string shared_file_message(const ReportFileUse& first, const ReportFileUse& second) {
  const std::string where = first.path == second.path
                                ? quoted_text(first.path)
                                : quoted_text(first.path) + " and " + quoted_text(second.path);
  return "`" + std::string(first.setting) + "` and `" + std::string(second.setting) +
         "` name the same file, where one would replace the other; each needs a path of its "
         "own: " +
         where;
}

}  // namespace testrun

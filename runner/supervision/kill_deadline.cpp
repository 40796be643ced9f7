/*
 * Finds the next kill moment in one pass over the marks, steady-clock nanoseconds.
 */
#include "runner/supervision/kill_deadline.hpp"

namespace testrun {

std::optional<BodyDeadline> earliest_deadline(const std::vector<std::int64_t>& marks,
                                              std::chrono::seconds limit) {
  std::optional<BodyDeadline> earliest;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] <= 0)
      continue;
    const auto at =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(marks[i])) + limit;
    // Strictly earlier, so a tie keeps the lower position. Marks of 0, 5 s and 3 s with a 10 s
    // limit give position 2 at 13 s.
    if (!earliest || at < earliest->at)
      earliest = BodyDeadline{i, at};
  }
  return earliest;
}

}  // namespace testrun

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace testrun {

// When the kill limit falls due for the running bodies whose marks (body_marks.hpp) are
// given: the earliest moment one of them has run `limit`, and which one. Only a body's
// own time counts: a test whose body has not begun (or has ended) has no deadline.
struct BodyDeadline {
  std::size_t position = 0;  // in `marks`
  std::chrono::steady_clock::time_point at;
};
std::optional<BodyDeadline> earliest_deadline(const std::vector<std::int64_t>& marks,
                                              std::chrono::seconds limit);

}  // namespace testrun

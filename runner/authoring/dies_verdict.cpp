#include "runner/authoring/dies_verdict.hpp"

namespace testrun::detail {

DiesChildEnd judge_dies_child(const DiesChildFacts& facts) {
  using Kind = DiesChildEnd::Kind;
  std::string standard_error(facts.standard_error);
  if (!facts.notes.starts_with(DIES_REACHED)) {
    if (facts.ended_by_run)
      return {Kind::EndedByRun, {}, std::move(standard_error)};
    return {Kind::NotReached, facts.how, std::move(standard_error)};
  }
  // What the statement itself wrote into the pipe (a stray write to its descriptor) is
  // not a note: every note of the child's own begins the same way.
  const std::size_t instead = facts.notes.find(DIES_INSTEAD, DIES_REACHED.size());
  if (instead != std::string_view::npos)
    return {Kind::Returned, std::string(facts.notes.substr(instead)), std::move(standard_error)};
  if (facts.ended_by_run)
    return {Kind::EndedByRun, {}, std::move(standard_error)};
  // The statement caught its own thread's unwinding: the runtime's abort is not its death.
  if (facts.aborted && facts.standard_error.find(UNWIND_NOT_RETHROWN) != std::string_view::npos)
    return {Kind::Returned, "but it ended its thread (its unwinding was caught and not rethrown)",
            std::move(standard_error)};
  if (facts.exited_zero)
    return {Kind::ExitedZero, {}, std::move(standard_error)};
  return {Kind::Died, facts.how, std::move(standard_error)};
}

}  // namespace testrun::detail

/*
 * Sorts the end of a test process into a pass, an ending of its own or a death, tested in that
 * order.
 */
#include "runner/supervision/end_verdict.hpp"

#include "runner/core/exit_status.hpp"

namespace testrun {

EndVerdict decide_end(const EndSeen& seen) {
  EndVerdict verdict;
  verdict.closing_believed = seen.closing_begun && (seen.all_reported || seen.link_broken ||
                                                    (seen.fail_fast && seen.failure_received));
  const bool may_pass = verdict.closing_believed && !seen.failure_received;
  if (seen.exited && seen.status == 0) {
    if (may_pass) {
      verdict.status = 0;
      return verdict;
    }
  } else if (seen.own_ending && seen.exited) {
    verdict.own_ending = true;
    verdict.status = seen.status;
    return verdict;
  }
  // An exit with 0 that may not pass lands here too, even with own_ending set: status 0 after a
  // received failure still fails the run.
  verdict.death = true;
  verdict.status = RUN_FAILED_EXIT_STATUS;
  return verdict;
}

}  // namespace testrun

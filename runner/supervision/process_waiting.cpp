#include "runner/supervision/process_waiting.hpp"

#include <algorithm>

#include "runner/supervision/death_report.hpp"
#include "runner/supervision/kill_deadline.hpp"

namespace testrun {
namespace {

// While a test's body has not begun yet, the kill limit has nothing to count from: the
// supervisor looks again this often.
constexpr int BODY_START_RECHECK_MS = 50;

}  // namespace

WaitedEnd ProcessWaiting::waited_end(const FollowedRun& run) {
  if (run.exit_test) {
    facts_.exit_test = run.exit_test;
    facts_.exit_test_status = run.exit_status;
  }
  return {facts_, overran_run_, read_dying_note(board_.dying_body.load(std::memory_order_acquire))};
}

// The body marks of the tests running now, with their names when asked.
std::vector<std::int64_t> ProcessWaiting::running_marks(const TestProcessFollower& follower,
                                                        std::vector<std::string>* names,
                                                        std::vector<std::size_t>* runs) const {
  std::vector<std::int64_t> marks;
  follower.visit_running([&](std::size_t run_index, const std::string& name) {
    marks.push_back(body_mark_of(board_, plan_, run_index));
    if (names != nullptr)
      names->push_back(name);
    if (runs != nullptr)
      runs->push_back(run_index);
    return false;
  });
  return marks;
}

// Starts are logged without a message: with a limit, the board is looked at again
// while no deadline is known.
int ProcessWaiting::poll_timeout(const TestProcessFollower& follower) const {
  if (options_.stop_at && !facts_.launcher_timeout) {
    const auto left = *options_.stop_at - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
      return 0;
    // The run's stop is the only deadline then (no kill limit goes with it).
    constexpr std::int64_t LONGEST_WAIT_MS = 24 * 3600 * 1000;
    return static_cast<int>(std::min<std::int64_t>(
        std::chrono::ceil<std::chrono::milliseconds>(left).count(), LONGEST_WAIT_MS));
  }
  if (!options_.kill_after || facts_.overran_test)
    return -1;
  const auto deadline = earliest_deadline(running_marks(follower, nullptr), *options_.kill_after);
  if (!deadline)
    return BODY_START_RECHECK_MS;
  const auto left = deadline->at - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero())
    return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<std::int64_t>(wait, BODY_START_RECHECK_MS));
}

void ProcessWaiting::check_kill_after(const TestProcessFollower& follower) {
  if (options_.stop_at && !facts_.launcher_timeout && !reaped_ &&
      std::chrono::steady_clock::now() >= *options_.stop_at) {
    // The launcher would kill the whole run soon and keep nothing: the report is
    // completed now, naming the tests still running.
    facts_.launcher_timeout = options_.launcher_timeout;
    kill_test_process();
    return;
  }
  if (!options_.kill_after || facts_.overran_test || reaped_)
    return;
  std::vector<std::string> names;
  std::vector<std::size_t> runs;
  const auto deadline =
      earliest_deadline(running_marks(follower, &names, &runs), *options_.kill_after);
  if (!deadline || deadline->at > std::chrono::steady_clock::now())
    return;
  facts_.overran_test = names[deadline->position];
  overran_run_ = runs[deadline->position];
  facts_.kill_after = *options_.kill_after;
  kill_test_process();
}

}  // namespace testrun

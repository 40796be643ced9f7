#include "runner/supervision/supervising_loop.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/planned_test.hpp"
#include "runner/execution/premature_exit_file.hpp"
#include "runner/supervision/blame.hpp"
#include "runner/supervision/death_report.hpp"
#include "runner/supervision/kill_deadline.hpp"
#include "runner/supervision/process_status.hpp"

namespace testrun {
namespace {

// While a test's body has not begun yet, the kill limit has nothing to count from: the
// supervisor looks again this often.
constexpr int BODY_START_RECHECK_MS = 50;

// Whether the board says the test process went its own ending way with the very status
// it exited with. A board whose sizes are out of bounds was written by a test: it says
// nothing.
bool board_says_own_ending(const SupervisionBoard& board, int status) {
  return board.ended.load(std::memory_order_acquire) != 0 && exited_on_its_own(status) &&
         exit_code_of(status) == board.end_status.load(std::memory_order_relaxed) &&
         board.reason_in_bounds();
}

}  // namespace

RunSupervisor::RunSupervisor(const RunOptions& options,
                             const std::vector<TestDescriptor>& registered, const RunPlan& plan,
                             std::unique_ptr<ReportFiles> files, SupervisionBoard& board,
                             SharedOutputs* outputs, int wake_fd)
    : options_(options),
      plan_(plan),
      board_(board),
      wake_fd_(wake_fd),
      replica_(options, registered, std::move(files), outputs) {
  for (const auto* list : {&plan.tests, &plan.benchmarks}) {
    for (const PlannedTest& planned : *list)
      batch_.push_back(planned.run_index);
  }
}

std::optional<RunPlan> RunSupervisor::end_first(const TestProcessFollower& follower) {
  const EndVerdict verdict = decide_end(what_was_seen(follower));
  if (verdict.closing_believed)
    replica_.finish_files();
  if (verdict.own_ending) {
    // The test process ended its own way and said so, on the console too; the report
    // files are this process's to finish.
    facts_.own_reason = std::string(board_.reason_text());
    if (!verdict.closing_believed && replica_.has_files()) {
      replica_.close_console();
      complete_report(replica_, run_, board_, options_, plan_, describe_end(facts_), start_);
    }
    finish(verdict.status);
  }
  if (!verdict.death)
    finish(verdict.status);
  const EndCause cause = describe_end(facts_);
  // A report whose closing part had begun is left as it is.
  if (!verdict.closing_believed && may_go_on())
    return go_on(cause);
  if (!verdict.closing_believed)
    replica_.take_over_console(board_);
  if (cause.needs_error_line)
    (void)write_fd_all(STDERR_FILENO, "error: " + cause.process_text + "\n");
  if (!verdict.closing_believed)
    complete_report(replica_, run_, board_, options_, plan_, cause, start_);
  finish(verdict.status);
}

std::optional<RunPlan> RunSupervisor::end_continued() {
  const bool exited = exited_on_its_own(facts_.wait_status);
  const std::string_view own_reason = board_.reason_text();
  if (board_says_own_ending(board_, facts_.wait_status) && !own_reason.empty()) {
    // An error of the runner's own ends the run as it would have in the first process.
    facts_.own_reason = std::string(own_reason);
    complete_and_finish(describe_end(facts_));
  }
  const bool batch_reported =
      std::all_of(batch_.begin(), batch_.end(), [&](std::size_t i) { return run_.reported[i]; });
  if (exited && batch_reported && !facts_.interrupted_by) {
    leftovers_->clean_up();
    if (std::optional<RunPlan> next = next_plan())
      return next;
    close_continued_run();
  }
  const EndCause cause = describe_end(facts_);
  const bool stalled = !began_a_test();
  if (may_go_on() && !stalled)
    return go_on(cause);
  if (cause.needs_error_line)
    (void)write_fd_all(STDERR_FILENO, "error: " + cause.process_text + "\n");
  complete_and_finish(cause, stalled);
}

std::string RunSupervisor::cap_reason() const {
  return "not run: the test process ended before this test started, and " +
         std::string(MAX_RESTARTS_SETTING) + " (" + std::to_string(options_.max_restarts) +
         ") fresh test processes were started already";
}

bool RunSupervisor::began_a_test() const {
  // A test reported started whose body never began does not count: the process may have
  // died starting its thread.
  return std::any_of(batch_.begin(), batch_.end(), [&](std::size_t run_index) {
    return run_.reported[run_index] ||
           body_mark_of(board_, plan_, run_index) != body_mark::NOT_STARTED;
  });
}

bool RunSupervisor::may_go_on() const {
  return options_.max_restarts > 0 && !options_.fail_fast && !facts_.interrupted_by &&
         facts_.own_reason.empty() && !facts_.launcher_timeout;
}

std::optional<RunPlan> RunSupervisor::go_on(const EndCause& cause) {
  if (!continued_) {
    replica_.take_over_console(board_);
    replica_.begin_completing(options_.log_path);
    continued_ = true;
  }
  if (cause.needs_error_line)
    (void)write_fd_all(STDERR_FILENO, "error: " + cause.process_text + "\n");
  std::vector<FollowedRun::Running> unreported = unreported_at_end(run_, board_, options_, plan_);
  // The test known to have brought the end about, by what the supervisor saw or the dying
  // thread noted.
  // By run index where it is known (a test run twice has one name and two runs); by name
  // only for an exit whose run the process could not tell.
  std::optional<std::string> named_test = facts_.overran_test ? std::nullopt : facts_.exit_test;
  std::optional<std::size_t> named_index = facts_.overran_test ? overran_run_ : run_.exit_run;
  if (!named_index && dying_note_)
    named_index = dying_note_->body;
  std::optional<std::size_t> named;
  for (std::size_t i = 0; i < unreported.size() && !named; ++i) {
    const FollowedRun::Running& r = unreported[i];
    if ((named_index && r.run_index == *named_index) ||
        (!named_index && named_test && r.test.name == *named_test))
      named = i;
  }
  const Blame verdicts =
      blame_and_go_on(tests_at_end(run_, unreported, board_, plan_), cause, named);
  for (std::size_t i = 0; i < unreported.size(); ++i) {
    const Verdict& verdict = verdicts.tests[i];
    switch (verdict.kind) {
      case Verdict::Kind::RunAgain:
      case Verdict::Kind::NotRun:
        break;
      case Verdict::Kind::Suspect:
        suspects_.push_back(unreported[i].run_index);
        break;
      case Verdict::Kind::Passed:
      case Verdict::Kind::Failed:
      case Verdict::Kind::Decided:
        report_judged(replica_, run_, unreported[i], verdict);
        break;
    }
  }
  if (verdicts.process_failure)
    report_process_failure(replica_, *verdicts.process_failure);
  // What the dead process left goes before a fresh one starts.
  leftovers_->clean_up();
  if (std::optional<RunPlan> next = next_plan())
    return next;
  close_continued_run();
}

std::optional<RunPlan> RunSupervisor::next_plan() {
  RunPlan next = plan_.only([&](std::size_t run_index) {
    return !run_.reported[run_index] &&
           std::find(suspects_.begin(), suspects_.end(), run_index) == suspects_.end();
  });
  if (next.tests.empty() && next.benchmarks.empty() && !suspects_.empty()) {
    // A suspect runs alone: if it dies again, it is the culprit.
    const std::size_t suspect = suspects_.front();
    suspects_.pop_front();
    next = plan_.only([&](std::size_t run_index) { return run_index == suspect; });
  }
  if (next.tests.empty() && next.benchmarks.empty())
    return std::nullopt;
  if (restarts_ >= options_.max_restarts) {
    // No more fresh processes: what is left is not run, and says why.
    report_not_run(cap_reason());
    return std::nullopt;
  }
  ++restarts_;
  batch_.clear();
  for (const auto* list : {&next.tests, &next.benchmarks}) {
    for (const PlannedTest& planned : *list)
      batch_.push_back(planned.run_index);
  }
  return next;
}

void RunSupervisor::cannot_go_on() {
  report_not_run(
      "not run: the test process ended before this test started, and no fresh "
      "test process could be started");
  close_continued_run();
}

void RunSupervisor::report_not_run(const std::string& reason) {
  report_left_as_not_run(replica_, run_, options_, plan_, reason);
  suspects_.clear();
}

void RunSupervisor::close_continued_run() {
  RunState& state = replica_.state();
  state.exec_time = std::chrono::steady_clock::now() - start_;
  replica_.finish_report();
  finish(state.all_passed() ? 0 : RUN_FAILED_EXIT_STATUS);
}

std::string RunSupervisor::not_run_reason_at_end(bool stalled) const {
  if (!facts_.interrupted_by && facts_.own_reason.empty() && !facts_.launcher_timeout) {
    if (stalled)
      return "not run: the test process ended before this test started, and so did a "
             "fresh test process before it began any test";
    if (options_.max_restarts > 0 && restarts_ >= options_.max_restarts)
      return cap_reason();
  }
  return std::string(NOT_RUN_REASON);
}

void RunSupervisor::complete_and_finish(const EndCause& cause, bool stalled) {
  complete_report(replica_, run_, board_, options_, plan_, cause, start_,
                  not_run_reason_at_end(stalled));
  finish(RUN_FAILED_EXIT_STATUS);
}

EndSeen RunSupervisor::what_was_seen(const TestProcessFollower& follower) const {
  EndSeen seen;
  seen.exited = exited_on_its_own(facts_.wait_status);
  seen.status = seen.exited ? exit_code_of(facts_.wait_status) : -1;
  seen.own_ending = board_says_own_ending(board_, facts_.wait_status);
  seen.closing_begun = board_.run_finished.load(std::memory_order_acquire) != 0;
  const RunState& state = replica_.state();
  seen.failure_received = !state.failures.empty() || !state.time_failures.empty();
  const std::vector<bool>& reported = run_.reported;
  seen.all_reported = std::all_of(reported.begin(), reported.end(), [](bool r) { return r; });
  seen.fail_fast = options_.fail_fast;
  // Results went unheard when the pipe carried garbage or a message could not be sent (a
  // test closed or replaced the pipe's descriptor).
  seen.link_broken = follower.broken() || board_.link_lost.load(std::memory_order_acquire) != 0;
  return seen;
}

// The body marks of the tests running now, with their names when asked.
std::vector<std::int64_t> RunSupervisor::running_marks(const TestProcessFollower& follower,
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
int RunSupervisor::poll_timeout(const TestProcessFollower& follower) const {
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

void RunSupervisor::check_kill_after(const TestProcessFollower& follower) {
  if (options_.stop_at && !facts_.launcher_timeout && !process_.reaped &&
      std::chrono::steady_clock::now() >= *options_.stop_at) {
    // The launcher would kill the whole run soon and keep nothing: the report is
    // completed now, naming the tests still running.
    facts_.launcher_timeout = options_.launcher_timeout;
    kill_test_process();
    return;
  }
  if (!options_.kill_after || facts_.overran_test || process_.reaped)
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

int RunSupervisor::settle(int status) {
  bool report_finished = facts_.own_reason.empty() && !facts_.interrupted_by;
  if (replica_.drop_unfinished_files()) {
    status = RUN_FAILED_EXIT_STATUS;
    report_finished = false;
  }
  // Only a report finished (by the test process or completed here) clears the launcher's
  // mark of a run that ended early; an error of the runner's own or an interruption
  // leaves it.
  if (report_finished)
    remove_premature_exit_file(options_.premature_exit_file);
  if (leftovers_)
    leftovers_->clean_up();
  std::fflush(nullptr);
  return status;
}

}  // namespace testrun

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_plan.hpp"
#include "runner/options/run_options.hpp"
#include "runner/supervision/leftovers.hpp"
#include "runner/supervision/report_replica.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/wire_message.hpp"
#include "runner/supervision/wire_records.hpp"

namespace testrun {

// What the supervisor learned of the run from the test process.
struct FollowedRun {
  struct Running {
    std::size_t run_index;
    TestDescriptor test;
    std::string output;      // what it printed when it ended the process, if it did
    bool benchmark = false;  // reported started to the supervisor only
  };
  bool run_started = false;
  std::vector<Running> running;  // in start order
  std::vector<bool> reported;    // by run index: its result was reported
  // By run index: its start was reported, by a test process that may have died since (a
  // test that runs again is announced once).
  std::vector<bool> announced;
  // Failures their workers told as decided, by run index, until reported: a death before
  // the report leaves each its own result.
  std::map<std::size_t, TestFinishedRecord> decided;
  // A test that called exit, and with which status.
  std::optional<std::string> exit_test;
  std::optional<std::size_t> exit_run;  // that test's run, when the process knew it
  int exit_status = 0;
};

// Follows the test process: reads the records it sends through the record ring and the
// pipe and the starts it logs on the shared board, replays the report events into the
// replica in the order the test process wrote them, and keeps the leftovers'
// registrations. A record this program never sends, or a run index past the plan, breaks
// the link: nothing more is believed from the ring or the pipe, and the run is judged by
// how the test process ends.
class TestProcessFollower {
 public:
  // `run` outlives the follower: a run that goes on in a fresh test process keeps what
  // was learned of the earlier ones. A fresh process (`continuation`) reports no start of
  // the run and no closing part: both are the supervisor's.
  TestProcessFollower(int events_fd, SupervisionBoard& board, const RunOptions& options,
                      const RunPlan& plan, ReportReplica& replica, Leftovers& leftovers,
                      FollowedRun& run, bool continuation);
  // The pipe's read end goes with it.
  ~TestProcessFollower() { break_link(); }
  TestProcessFollower(const TestProcessFollower&) = delete;
  TestProcessFollower& operator=(const TestProcessFollower&) = delete;

  // The pipe's descriptor; -1 once it is broken or ended.
  int fd() const { return events_fd_; }
  // Reads what the pipe holds now, at most one read's worth (READ_SIZE), and takes every
  // whole record in it and in the ring. Returns the bytes that came; 0 also when the pipe
  // ended, which ended() then tells.
  std::size_t read_available();
  // Takes every whole record the ring holds (and the pipe records it points to that came).
  std::size_t take_from_ring();
  bool ended() const { return ended_; }
  // Before this process waits on the pipe: true when it may (nothing waits in the ring,
  // and the next record will wake it), false when there is something to take first.
  bool begin_sleep();
  void end_sleep() { board_.ring.reader_asleep.store(0, std::memory_order_relaxed); }
  // The pipe ended but the ring is still read: no wake-up can come, so it is looked at
  // every few milliseconds.
  bool ring_without_pipe() const { return !stopped_ && events_fd_ < 0; }
  // The pipe carried something the test process never sends: nothing more was believed.
  bool broken() const { return broken_; }
  // After the test process ended: reads what is left in the pipe without waiting for its
  // end (a process it started may still hold the write end), then every start it logged,
  // and gives each running test what it printed as it ended the process.
  void finish();

  // Each test reported started, by run index and name, until `visit` returns true: those
  // replayed, then those logged since.
  template <class Visit>
  void visit_running(Visit visit) const {
    for (const FollowedRun::Running& r : run_.running) {
      if (visit(r.run_index, r.test.name))
        return;
    }
    const std::uint64_t logged = board_.starts_in_log_of(plan_.board_slots());
    for (std::uint64_t i = next_start_; i < logged; ++i) {
      const std::uint64_t run_index =
          board_.start_log_of(plan_.board_slots())[i].run_index.load(std::memory_order_relaxed);
      if (run_index < by_run_index_.size() && visit(run_index, by_run_index_[run_index]->name))
        return;
    }
  }

  FollowedRun& run() { return run_; }
  const FollowedRun& run() const { return run_; }

  static constexpr std::size_t READ_SIZE = 64 * 1024;

 private:
  void break_link();
  void refuse();  // a record this program never sends
  void take(const std::string& body);
  void sync_starts(std::uint64_t before_event);
  // Replays a test's start, unless a test process before this one reported it.
  void announce(std::size_t run_index, const TestDescriptor& test);
  bool known(std::uint64_t run_index) const { return run_index < by_run_index_.size(); }

  void on(const RunStartedRecord& record);
  void on(TestStartedRecord& record);
  void on(const TestTimedOutRecord& record);
  void on(TestFinishedRecord& record);
  void on(const RunFinishedRecord& record);
  void on(TempDirRecord& record) { leftovers_.on(record); }
  void on(const GroupRecord& record) { leftovers_.on(record); }
  void on(TestOutputRecord& record);
  void on(TestCalledExitRecord& record);
  void on(TestDecidedRecord& record);
  void on(const TestReportedRecord& record);
  void finished(CompletedTest result, std::optional<OutputPlace> place, std::uint64_t event);

  int events_fd_;
  bool ended_ = false;
  bool broken_ = false;
  bool stopped_ = false;       // nothing more is read, from the ring or the pipe
  std::uint64_t ring_at_ = 0;  // bytes taken from the ring
  // Records that came by the pipe, until the ring's marker for each is reached; waiting
  // for the pipe's next record while at_marker_.
  std::deque<std::string> pipe_records_;
  bool at_marker_ = false;
  SupervisionBoard& board_;
  const RunOptions& options_;
  const RunPlan& plan_;
  ReportReplica& replica_;
  Leftovers& leftovers_;
  WireFrames frames_;
  FollowedRun& run_;
  bool continuation_;
  // The planned test of each run index, for the starts logged on the board.
  std::vector<const TestDescriptor*> by_run_index_;
  std::uint64_t next_start_ = 0;  // the first logged start not yet replayed
  // What tests printed as they ended the process, matched to the running tests at the end.
  std::vector<TestOutputRecord> end_outputs_;
};

}  // namespace testrun

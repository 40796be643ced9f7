#include "runner/supervision/test_process_follower.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include "runner/execution/planned_test.hpp"
#include "runner/supervision/events_pipe.hpp"

namespace testrun {

TestProcessFollower::TestProcessFollower(int events_fd, SupervisionBoard& board,
                                         const RunOptions& options, const RunPlan& plan,
                                         ReportReplica& replica, Leftovers& leftovers,
                                         FollowedRun& run, bool continuation)
    : events_fd_(events_fd),
      board_(board),
      options_(options),
      plan_(plan),
      replica_(replica),
      leftovers_(leftovers),
      run_(run),
      continuation_(continuation),
      by_run_index_(plan.by_run_index()) {
  run_.reported.resize(plan.runs, false);
  run_.announced.resize(plan.runs, false);
  run_.running.clear();
  run_.decided.clear();
  run_.exit_test.reset();
  run_.exit_run.reset();
}

std::size_t TestProcessFollower::read_available() {
  if (events_fd_ < 0)
    return take_from_ring();
  char buffer[READ_SIZE];
  const std::ptrdiff_t n = read_events(events_fd_, buffer, sizeof buffer);
  if (n == 0) {
    // The test process is gone, or closed its end of the pipe (or handed it to no one):
    // what it puts in the ring is still read.
    close_events(events_fd_);
    events_fd_ = -1;
    ended_ = true;
    return take_from_ring();
  }
  if (n > 0) {
    frames_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (std::optional<std::string> body = frames_.next()) {
      if (!is_bare(*body, WireKind::Wake))
        pipe_records_.push_back(std::move(*body));
    }
  }
  return (n > 0 ? static_cast<std::size_t>(n) : 0) + take_from_ring();
}

// The ring's records in order, each marker's place taken by the next record of the pipe;
// a record of the pipe that no marker stands for (the test process sends none so, but a
// test may write one) is taken once the ring is empty, as it came.
std::size_t TestProcessFollower::take_from_ring() {
  const std::uint64_t before = ring_at_;
  std::string body;
  while (!stopped_) {
    if (at_marker_) {
      if (pipe_records_.empty())
        break;
      at_marker_ = false;
      body = std::move(pipe_records_.front());
      pipe_records_.pop_front();
      take(body);
      continue;
    }
    const RingTake took = ring_take(board_.ring, ring_at_, body);
    if (took == RingTake::Forged) {
      refuse();
      break;
    }
    if (took == RingTake::Empty)
      break;
    if (is_bare(body, WireKind::InPipe))
      at_marker_ = true;
    else
      take(body);
  }
  if (!stopped_) {
    board_.ring.taken.store(ring_at_, std::memory_order_release);
    board_.ring.reader_called.store(0, std::memory_order_release);
  }
  while (!stopped_ && !at_marker_ && !pipe_records_.empty()) {
    body = std::move(pipe_records_.front());
    pipe_records_.pop_front();
    take(body);
  }
  return static_cast<std::size_t>(ring_at_ - before);
}

void TestProcessFollower::take(const std::string& body) {
  std::optional<WireRecord> record = decode_record(body);
  if (!record)
    return refuse();
  std::visit([this](auto& r) { on(r); }, *record);
}

bool TestProcessFollower::begin_sleep() {
  if (stopped_)
    return true;
  RecordRing& ring = board_.ring;
  // Sequentially consistent with the test process's putting a record in (it then looks
  // at reader_asleep): one of the two sides sees the other's store.
  ring.reader_asleep.store(1, std::memory_order_seq_cst);
  if (ring.written.load(std::memory_order_seq_cst) == ring_at_ && pipe_records_.empty())
    return true;
  ring.reader_asleep.store(0, std::memory_order_relaxed);
  return false;
}

void TestProcessFollower::refuse() {
  broken_ = true;
  break_link();
}

void TestProcessFollower::break_link() {
  if (events_fd_ >= 0)
    close_events(events_fd_);
  events_fd_ = -1;
  stopped_ = true;
  pipe_records_.clear();
  // The test process sends by the pipe from here on, which goes nowhere.
  board_.ring.closed.store(1, std::memory_order_release);
  board_.ring.reader_asleep.store(0, std::memory_order_relaxed);
}

void TestProcessFollower::finish() {
  if (events_fd_ >= 0) {
    stop_waiting_on_events(events_fd_);
    while (events_fd_ >= 0 && read_available() > 0) {
    }
  }
  (void)take_from_ring();
  // A frame left cut at the pipe's end was never one the test process sent whole: a test
  // wrote into the pipe.
  if (frames_.partial())
    broken_ = true;
  // Every start the test process logged came before whatever it did not get to tell.
  sync_starts(std::numeric_limits<std::uint64_t>::max());
  for (TestOutputRecord& printed : end_outputs_) {
    for (FollowedRun::Running& r : run_.running) {
      if (r.test.name == printed.test_name) {
        r.output += printed.bytes;
        break;
      }
    }
  }
  end_outputs_.clear();
}

// Replays, in order, the starts the test process logged before event `before_event`.
void TestProcessFollower::sync_starts(std::uint64_t before_event) {
  const std::uint64_t logged = board_.starts_in_log_of(plan_.board_slots());
  for (; next_start_ < logged; ++next_start_) {
    const SupervisionBoard::LoggedStart& start =
        board_.start_log_of(plan_.board_slots())[next_start_];
    if (start.event.load(std::memory_order_relaxed) >= before_event)
      return;
    const std::uint64_t run_index = start.run_index.load(std::memory_order_relaxed);
    if (!known(run_index))
      continue;
    TestDescriptor test = prepared_test(options_, *by_run_index_[run_index]);
    announce(run_index, test);
    run_.running.push_back({run_index, std::move(test), {}, false});
  }
}

void TestProcessFollower::on(const RunStartedRecord& record) {
  if (record.test_count != by_run_index_.size())
    return refuse();
  if (continuation_)
    return;
  run_.run_started = true;
  RunState& state = replica_.state();
  state.total = record.test_count;
  state.filtered_out = plan_.filtered_out();
  replica_.replay(
      [&](ReportWriter& writer) { writer.run_started(record.test_count, record.seed); });
}

void TestProcessFollower::on(TestStartedRecord& record) {
  if (!known(record.run_index))
    return refuse();
  // Every start logged so far came before this one.
  sync_starts(std::numeric_limits<std::uint64_t>::max());
  if (!record.benchmark)
    announce(record.run_index, record.test);
  run_.running.push_back({record.run_index, std::move(record.test), {}, record.benchmark});
}

void TestProcessFollower::announce(std::size_t run_index, const TestDescriptor& test) {
  if (run_.announced[run_index])
    return;
  run_.announced[run_index] = true;
  replica_.replay([&](ReportWriter& writer) { writer.test_started(test); });
}

void TestProcessFollower::on(const TestTimedOutRecord& record) {
  sync_starts(record.event);
  replica_.replay([&](ReportWriter& writer) { writer.test_timed_out(record.test); });
}

void TestProcessFollower::on(TestFinishedRecord& record) {
  if (!known(record.result.run_index))
    return refuse();
  finished(std::move(record.result), record.output_place, record.event);
}

void TestProcessFollower::on(TestDecidedRecord& record) {
  if (!known(record.result.run_index) || !record.result.outcome.is_failure())
    return refuse();
  const std::size_t run_index = record.result.run_index;
  run_.decided[run_index] = {std::move(record.result), record.output_place, 0};
}

void TestProcessFollower::on(const TestReportedRecord& record) {
  const auto found = run_.decided.find(static_cast<std::size_t>(record.run_index));
  if (!known(record.run_index) || found == run_.decided.end())
    return refuse();
  TestFinishedRecord decided = std::move(found->second);
  run_.decided.erase(found);
  finished(std::move(decided.result), decided.output_place, record.event);
}

void TestProcessFollower::finished(CompletedTest result, std::optional<OutputPlace> place,
                                   std::uint64_t event) {
  sync_starts(event);
  std::vector<FollowedRun::Running>& running = run_.running;
  const auto found =
      std::find_if(running.begin(), running.end(),
                   [&](const FollowedRun::Running& r) { return r.run_index == result.run_index; });
  if (found != running.end())
    running.erase(found);
  run_.reported[result.run_index] = true;
  replica_.replay_finished(std::move(result), place);
}

// The files are finished once the test process has ended: a file that is this run's own
// standard output (/dev/stdout) then follows the console report instead of cutting into
// its closing part.
void TestProcessFollower::on(const RunFinishedRecord& record) {
  // Each test process counts its own; the report counts them all.
  replica_.state().unowned_failures += record.unowned_failures;
  if (record.exec_time && !continuation_)
    replica_.state().exec_time = record.exec_time;
}

// Sent as the process ends; the test's start may still be in the log.
void TestProcessFollower::on(TestOutputRecord& record) {
  end_outputs_.push_back(std::move(record));
}

void TestProcessFollower::on(TestCalledExitRecord& record) {
  run_.exit_test = std::move(record.test_name);
  if (record.run_index && *record.run_index < plan_.runs)
    run_.exit_run = static_cast<std::size_t>(*record.run_index);
  run_.exit_status = record.status;
}

}  // namespace testrun

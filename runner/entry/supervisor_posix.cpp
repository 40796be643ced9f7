#include "runner/entry/supervisor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include "runner/core/console_track.hpp"
#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/core/shared_pages.hpp"
#include "runner/core/wire_records.hpp"
#include "runner/entry/end_cause.hpp"
#include "runner/entry/report_writer_factory.hpp"
#include "runner/entry/run_selected_tests.hpp"
#include "runner/entry/shared_outputs.hpp"
#include "runner/entry/supervision_board.hpp"
#include "runner/entry/supervisor_death.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/terminal/held_terminal.hpp"

namespace testrun {
namespace {

constexpr std::string_view NOT_RUN_REASON =
    "not run: the test process ended before this test started";
constexpr std::string_view NOT_FINISHED_REASON =
    "not run: the test process ended before this test finished";
constexpr std::string_view UNREPORTED_FAILURE =
    "the test failed; the test process ended before it reported how";
// While a test's body has not begun yet, the kill limit has nothing to count from: the
// supervisor looks again this often.
constexpr int BODY_START_RECHECK_MS = 50;
// The signals passed on to the test process, by which the run then ends.
constexpr int PASSED_ON_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The failure entry of a run whose process ended while no test ran.
constexpr std::string_view PROCESS_ENTRY_NAME = "(test process)";
constexpr std::size_t READ_SIZE = 64 * 1024;
constexpr long BATCH_PAUSE_NANOSECONDS = 2'000'000;
constexpr int EVENTS_PIPE_SIZE = 1024 * 1024;

// The signals' write end; the handler only writes the signal's number to it.
int g_wake_fd = -1;

void on_signal(int signal_number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  (void)!::write(g_wake_fd, &byte, 1);
  errno = saved;
}

// Whether standard error reaches the same file, pipe or terminal as standard output.
bool stderr_is_stdout() {
  struct stat out {};
  struct stat err {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

class Supervisor {
 public:
  Supervisor(const RunOptions& options, const std::vector<TestDescriptor>& registered,
             std::size_t threads, const RunSettings& settings,
             std::optional<std::chrono::seconds> kill_after, pid_t child, int events_fd,
             int wake_fd, std::unique_ptr<ReportFiles> files, SupervisionBoard& board,
             SharedOutputs* outputs)
      : options_(options),
        registered_(registered),
        board_(board),
        kill_after_(kill_after),
        child_{child},
        events_fd_(events_fd),
        wake_fd_(wake_fd),
        files_(std::move(files)),
        outputs_(outputs) {
    if (files_ && files_->empty())
      files_.reset();
    // A JSON event and a JUnit document show outputs as the events come, and so do the
    // report files: their copies read a shared output back; the console's closing
    // part reads it only when this process writes it.
    events_show_output_ = files_ != nullptr || options.format == ReportFormat::Json ||
                          options.format == ReportFormat::Junit;
    // Passing tests are kept only for a closing part that shows their output.
    state_.keep_successes = options.show_output;
    auto held = std::make_unique<HeldTerminal>();
    held_ = held.get();
    writer_ =
        make_writer_for_run(options, registered, threads, ReportOutput(std::move(held)), settings);
    // A copy in colour writes other bytes than the original while held: it cannot finish
    // an event the original was cut off in.
    console_.replica_exact = !colour_wanted(options);
  }

  [[noreturn]] void run();

 private:
  struct Running {
    std::size_t run_index;
    TestDescriptor test;
    std::string output;      // what it printed when it ended the process, if it did
    bool benchmark = false;  // reported started to the supervisor only
  };
  // The console copy: held until this process has to write the console report.
  struct Console {
    bool replica_exact = false;
    std::uint64_t events_replayed = 0;
    // Once set, nothing more goes to the copy: it is not this process's to write, or
    // standard output failed while this process wrote it.
    bool closed = false;
    bool completing = false;
  };
  // What the messages told of the run's progress.
  struct Progress {
    bool run_started = false;
    std::optional<std::uint64_t> seed;
    std::vector<Running> running;  // in start order
    std::vector<bool> reported;    // by run index: its result was reported
  };
  struct Child {
    pid_t pid;
    bool check = true;  // a signal or the pipe's end says it may have ended
    bool reaped = false;
  };

  void wait_for_child();
  int poll_timeout() const;
  std::size_t read_available();  // the bytes that came
  void pause_while_busy();
  void drain_events();
  void break_link();
  void handle_wake();
  std::int64_t body_mark(std::size_t run_index) const;
  void sync_starts(std::uint64_t before_event);
  template <class Visit>
  void visit_running(Visit visit) const;
  std::optional<std::chrono::steady_clock::time_point> kill_deadline() const;
  void check_kill_after();

  void on(const RunStartedRecord& record);
  void on(TestStartedRecord& record);
  void on(const TestTimedOutRecord& record);
  void on(TestFinishedRecord& record);
  void on(const RunFinishedRecord& record);
  void on(TempDirRecord& record);
  void on(const GroupRecord& record);
  void on(TestOutputRecord& record);
  void on(TestCalledExitRecord& record);
  template <class Event>
  void replay(const Event& event);
  template <class Event>
  void report(const Event& event);

  void count(CompletedTest result, std::optional<OutputPlace> place);
  void restore_outputs();
  void finish_files();
  void log(const CompletedTest& result);
  void drop_files(const IoError& error);
  void take_over_console();
  void complete_report(const EndCause& cause);
  [[noreturn]] void finish(int status);

  const RunOptions& options_;
  const std::vector<TestDescriptor>& registered_;
  SupervisionBoard& board_;
  std::optional<std::chrono::seconds> kill_after_;
  Child child_;
  int events_fd_;
  int wake_fd_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  HeldTerminal* held_ = nullptr;
  std::unique_ptr<ReportWriter> writer_;
  Console console_;
  std::unique_ptr<ReportFiles> files_;  // null once finished, or when there are none
  bool files_failed_ = false;
  RunState state_;
  // Where the stored outputs of the run state's entries lie, by list and position.
  struct Spilled {
    std::vector<RunState::Entry>* list;
    std::size_t index;
    OutputPlace place;
  };
  SharedOutputs* outputs_;  // null: outputs stay in memory
  bool events_show_output_ = false;
  std::vector<Spilled> spilled_;
  WireFrames frames_;
  Progress progress_;
  // The registered test of each run index, for the starts logged on the board.
  std::vector<const TestDescriptor*> by_run_index_;
  std::uint64_t next_start_ = 0;  // the first logged start not yet replayed
  // What tests printed as they ended the process, matched to the running tests at the end.
  std::vector<TestOutputRecord> end_outputs_;
  std::vector<std::string> temp_dirs_;
  std::vector<pid_t> groups_;
  EndFacts facts_;
};

void Supervisor::run() {
  wait_for_child();
  drain_events();
  // Every start the test process logged came before whatever it did not get to tell.
  sync_starts(std::numeric_limits<std::uint64_t>::max());
  for (TestOutputRecord& printed : end_outputs_) {
    for (Running& r : progress_.running) {
      if (r.test.name == printed.test_name) {
        r.output += printed.bytes;
        break;
      }
    }
  }
  // Signals that came with the end are read before the end is described. A test process
  // ended by one of the signals a run passes on was interrupted, whether the supervisor
  // or the terminal's process group delivered it: one wording either way.
  handle_wake();
  if (!facts_.interrupted_by && WIFSIGNALED(facts_.wait_status)) {
    const int signal_number = WTERMSIG(facts_.wait_status);
    for (const int passed_on : PASSED_ON_SIGNALS) {
      if (signal_number == passed_on)
        facts_.interrupted_by = signal_number;
    }
  }
  // How the test process really ended decides, never bytes on the pipe alone: its own
  // ending path marks the board, and its wait status must agree.
  const bool exited = WIFEXITED(facts_.wait_status);
  const int status = exited ? WEXITSTATUS(facts_.wait_status) : -1;
  const bool own_ending = board_.ended.load(std::memory_order_acquire) != 0 && exited &&
                          status == board_.end_status.load(std::memory_order_relaxed);
  const bool report_closed = board_.run_finished.load(std::memory_order_acquire) != 0;
  if (report_closed)
    finish_files();
  if (own_ending) {
    // The test process ended its own way and said so, on the console too; the report
    // files are this process's to finish.
    facts_.own_reason = std::string(board_.reason_text());
    if (!report_closed && files_) {
      console_.closed = true;
      complete_report(describe_end(facts_));
    }
    finish(status);
  }
  if (report_closed && exited && status == 0)
    finish(0);
  const EndCause cause = describe_end(facts_);
  // A report whose closing part had begun is left as it is.
  if (!report_closed) {
    take_over_console();
  }
  if (cause.needs_error_line)
    (void)write_fd_all(STDERR_FILENO, "error: " + cause.process_text + "\n");
  if (!report_closed)
    complete_report(cause);
  finish(RUN_FAILED_EXIT_STATUS);
}

void Supervisor::wait_for_child() {
  while (!child_.reaped) {
    if (child_.check) {
      child_.check = false;
      const pid_t ended = ::waitpid(child_.pid, &facts_.wait_status, WNOHANG);
      if (ended == child_.pid || (ended < 0 && errno == ECHILD)) {
        child_.reaped = true;
        break;
      }
    }
    pollfd fds[2] = {{events_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, poll_timeout());
    if (ready < 0 && errno != EINTR)
      child_.check = true;  // nothing sensible to wait on; look at the child again
    if (ready > 0) {
      if ((fds[1].revents & POLLIN) != 0)
        handle_wake();
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const std::size_t got = read_available();
        // A full read means more is waiting (a large output): read on at once. A child
        // already seen ending (its signal was read above) sends nothing more to wait for.
        if (got > 0 && got < READ_SIZE && !child_.check)
          pause_while_busy();
      }
    }
    check_kill_after();
  }
}

std::int64_t Supervisor::body_mark(std::size_t run_index) const {
  if (run_index >= registered_.size())
    return body_mark::NOT_STARTED;
  return board_.body_marks()[run_index].load(std::memory_order_acquire);
}

// The earliest moment a running body reaches the kill limit. Only a body's own time
// counts: a test reported started whose body has not begun (the runner is still writing
// its lead-in to a slow reader, say) has no deadline yet.
std::optional<std::chrono::steady_clock::time_point> Supervisor::kill_deadline() const {
  std::optional<std::chrono::steady_clock::time_point> earliest;
  visit_running([&](std::size_t run_index, const std::string&) {
    const std::int64_t mark = body_mark(run_index);
    if (mark <= 0)
      return false;
    const auto at =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(mark)) + *kill_after_;
    if (!earliest || at < *earliest)
      earliest = at;
    return false;
  });
  return earliest;
}

// Starts are logged without a message: with a limit, the board is looked at again
// while no deadline is known.
int Supervisor::poll_timeout() const {
  if (!kill_after_ || facts_.overran_test)
    return -1;
  const auto deadline = kill_deadline();
  if (!deadline)
    return BODY_START_RECHECK_MS;
  const auto left = *deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero())
    return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<std::int64_t>(wait, BODY_START_RECHECK_MS));
}

// Reads what the pipe holds now, at most one read's worth, and takes every whole message
// in it. A message this program never sends breaks the link.
std::size_t Supervisor::read_available() {
  char buffer[READ_SIZE];
  const ssize_t n = ::read(events_fd_, buffer, sizeof buffer);
  if (n < 0)
    return 0;  // interrupted, or nothing there without waiting
  if (n == 0) {
    // The test process is gone (or handed its end of the pipe to no one).
    break_link();
    child_.check = true;
    return 0;
  }
  frames_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
  while (events_fd_ >= 0) {
    std::optional<std::string> body = frames_.next();
    if (!body)
      break;
    std::optional<WireRecord> record = decode_record(*body);
    if (!record) {
      break_link();
      break;
    }
    std::visit([this](auto& r) { on(r); }, *record);
  }
  return static_cast<std::size_t>(n);
}

// The test process's end of the pipe carried something it never sends: a test closed or
// replaced the descriptor, or wrote to it. Nothing more is believed from it; the run
// goes on and is judged by how the test process ends.
void Supervisor::break_link() {
  if (events_fd_ >= 0)
    ::close(events_fd_);
  events_fd_ = -1;
}

// While events flow, the supervisor reads them in batches: a reader that waits on the
// pipe is woken by every message, and each wake-up costs the test process more than the
// message itself. The pipe holds far more than arrives meanwhile, and a signal (the test
// process ending, SIGTERM) cuts the pause short: the pause waits on the signals' pipe, so
// a signal that came just before it ends it at once too.
void Supervisor::pause_while_busy() {
  pollfd wake{wake_fd_, POLLIN, 0};
  (void)::poll(&wake, 1, static_cast<int>(BATCH_PAUSE_NANOSECONDS / 1'000'000));
}

// After the test process ended, whatever it sent is in the pipe; a process it started
// may still hold the write end, so the pipe is read without waiting for its end.
void Supervisor::drain_events() {
  if (events_fd_ < 0)
    return;
  ::fcntl(events_fd_, F_SETFL, ::fcntl(events_fd_, F_GETFL) | O_NONBLOCK);
  while (events_fd_ >= 0 && read_available() > 0) {
  }
}

// Each replayed report event begins a fresh record of the copy's bytes.
template <class Event>
void Supervisor::replay(const Event& event) {
  ++console_.events_replayed;
  held_->begin_event();
  report(event);
}

void Supervisor::on(const RunStartedRecord& record) {
  if (record.test_count > registered_.size())
    return break_link();
  progress_.seed = record.seed;
  progress_.run_started = true;
  state_.total = record.test_count;
  state_.filtered_out = registered_.size() - record.test_count;
  const RunOrder order = order_run(options_, registered_, std::nullopt);
  by_run_index_.assign(order.selected, nullptr);
  for (const auto* list : {&order.tests, &order.benchmarks}) {
    for (const PlannedTest& planned : *list)
      by_run_index_[planned.run_index] = planned.test;
  }
  replay([&](ReportWriter& writer) { writer.run_started(record.test_count, record.seed); });
}

void Supervisor::on(TestStartedRecord& record) {
  if (record.run_index >= registered_.size())
    return break_link();
  // Every start logged so far came before this one.
  sync_starts(std::numeric_limits<std::uint64_t>::max());
  if (!record.benchmark)
    replay([&](ReportWriter& writer) { writer.test_started(record.test); });
  progress_.running.push_back({record.run_index, std::move(record.test), {}, record.benchmark});
}

void Supervisor::on(const TestTimedOutRecord& record) {
  sync_starts(record.event);
  replay([&](ReportWriter& writer) { writer.test_timed_out(record.test); });
}

void Supervisor::on(TestFinishedRecord& record) {
  CompletedTest& result = record.result;
  if (result.run_index >= registered_.size())
    return break_link();
  sync_starts(record.event);
  std::vector<Running>& running = progress_.running;
  const auto found = std::find_if(running.begin(), running.end(), [&](const Running& r) {
    return r.run_index == result.run_index;
  });
  if (found != running.end())
    running.erase(found);
  if (progress_.reported.size() <= result.run_index)
    progress_.reported.resize(result.run_index + 1);
  progress_.reported[result.run_index] = true;
  if (record.output_place && events_show_output_ && outputs_ != nullptr)
    result.captured_output = outputs_->read(*record.output_place);
  replay([&](ReportWriter& writer) { writer.test_finished(result); });
  count(std::move(result), record.output_place);
}

// Counts a result as the run state does, its output kept in the shared file (where the
// test process may have put it already) until a completed report needs it.
void Supervisor::count(CompletedTest result, std::optional<OutputPlace> place) {
  if (!place && outputs_ != nullptr && !result.captured_output.empty())
    place = outputs_->keep(result.captured_output);
  if (place)
    result.captured_output.clear();
  std::vector<RunState::Entry>* lists[] = {&state_.failures, &state_.successes, &state_.ignores,
                                           &state_.time_failures};
  std::size_t sizes[std::size(lists)];
  for (std::size_t i = 0; i < std::size(lists); ++i)
    sizes[i] = lists[i]->size();
  state_.count_result(std::move(result));
  if (!place)
    return;
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    if (lists[i]->size() > sizes[i]) {
      spilled_.push_back({lists[i], sizes[i], *place});
      return;
    }
  }
}

// Before a closing part is written, every stored output is put back in front of what
// the run state added to it (a failure's note).
void Supervisor::restore_outputs() {
  for (const Spilled& s : spilled_) {
    PageBuffer& output = (*s.list)[s.index].second;
    std::string restored = outputs_->read(s.place);
    restored += output.view();
    output = PageBuffer(std::move(restored));
  }
  spilled_.clear();
}

// The files are finished once the test process has ended: a file that is this run's own
// standard output (/dev/stdout) then follows the console report instead of cutting into
// its closing part.
void Supervisor::on(const RunFinishedRecord& record) {
  if (record.exec_time)
    state_.exec_time = record.exec_time;
}

void Supervisor::on(TempDirRecord& record) {
  if (record.created) {
    temp_dirs_.push_back(std::move(record.path));
    return;
  }
  const auto found = std::find(temp_dirs_.begin(), temp_dirs_.end(), record.path);
  if (found != temp_dirs_.end())
    temp_dirs_.erase(found);
}

void Supervisor::on(const GroupRecord& record) {
  const auto group = static_cast<pid_t>(record.group);
  if (record.started) {
    groups_.push_back(group);
    return;
  }
  const auto found = std::find(groups_.begin(), groups_.end(), group);
  if (found != groups_.end())
    groups_.erase(found);
}

// Sent as the process ends; the test's start may still be in the log.
void Supervisor::on(TestOutputRecord& record) {
  end_outputs_.push_back(std::move(record));
}

void Supervisor::on(TestCalledExitRecord& record) {
  facts_.exit_test = std::move(record.test_name);
  facts_.exit_test_status = record.status;
}

// Every event goes to the console copy and to the report files. The copy writes nothing
// while it is held, and a terminal that cannot expand a colour fails in the test process
// too, which then ends its own way; once this process writes the console report, a
// failure means standard output is gone and nothing more is written there.
template <class Event>
void Supervisor::report(const Event& event) {
  if (!console_.closed) {
    try {
      event(*writer_);
    } catch (const IoError&) {
      console_.closed = console_.completing;
    }
  }
  if (files_) {
    try {
      event(*files_);
    } catch (const IoError& error) {
      drop_files(error);
    }
  }
}

void Supervisor::finish_files() {
  if (!files_)
    return;
  restore_outputs();
  try {
    files_->run_finished(state_);
    files_.reset();  // complete and named; nothing more goes to them
  } catch (const IoError& error) {
    drop_files(error);
  }
}

// A report file that cannot be written is reported as any report failure is, and left
// unnamed, so that it never appears cut off; the run then fails.
void Supervisor::drop_files(const IoError& error) {
  (void)write_fd_all(STDERR_FILENO, "error: " + report_error_text(error) + "\n");
  files_.reset();
  files_failed_ = true;
}

void Supervisor::handle_wake() {
  unsigned char signals[64];
  const ssize_t n = ::read(wake_fd_, signals, sizeof signals);
  for (ssize_t i = 0; i < n; ++i) {
    const int signal_number = signals[i];
    if (signal_number == SIGCHLD) {
      child_.check = true;
      continue;
    }
    // The first of these is passed on; a second one means the test process did not end
    // by the first, so it is ended for good. A reaped child's pid is no longer its own.
    if (!facts_.interrupted_by) {
      facts_.interrupted_by = signal_number;
      if (!child_.reaped)
        ::kill(child_.pid, signal_number);
    } else if (!child_.reaped) {
      ::kill(child_.pid, SIGKILL);
    }
  }
}

void Supervisor::check_kill_after() {
  if (!kill_after_ || facts_.overran_test || child_.reaped)
    return;
  const auto now = std::chrono::steady_clock::now();
  visit_running([&](std::size_t run_index, const std::string& name) {
    const std::int64_t mark = body_mark(run_index);
    if (mark <= 0)
      return false;
    const auto since = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(mark));
    if (now - since < *kill_after_)
      return false;
    facts_.overran_test = name;
    facts_.kill_after = *kill_after_;
    ::kill(child_.pid, SIGKILL);
    return true;
  });
}

// Each test reported started, by run index and name, until `visit` returns true: those
// the supervisor replayed, then those logged since.
template <class Visit>
void Supervisor::visit_running(Visit visit) const {
  for (const Running& r : progress_.running) {
    if (visit(r.run_index, r.test.name))
      return;
  }
  const std::uint64_t logged = board_.starts_in_log();
  for (std::uint64_t i = next_start_; i < logged; ++i) {
    const std::uint64_t run_index = board_.start_log()[i].run_index.load(std::memory_order_relaxed);
    if (run_index < by_run_index_.size() && visit(run_index, by_run_index_[run_index]->name))
      return;
  }
}

// Replays, in order, the starts the test process logged before event `before_event`.
void Supervisor::sync_starts(std::uint64_t before_event) {
  const std::uint64_t logged = board_.starts_in_log();
  for (; next_start_ < logged; ++next_start_) {
    SupervisionBoard::LoggedStart& start = board_.start_log()[next_start_];
    if (start.event.load(std::memory_order_relaxed) >= before_event)
      return;
    const std::uint64_t run_index = start.run_index.load(std::memory_order_relaxed);
    if (run_index >= by_run_index_.size())
      continue;
    TestDescriptor test = prepared_test(options_, *by_run_index_[run_index]);
    replay([&](ReportWriter& writer) { writer.test_started(test); });
    progress_.running.push_back({run_index, std::move(test), {}, false});
  }
}

void Supervisor::log(const CompletedTest& result) {
  if (!state_.log_file)
    return;
  try {
    state_.log_file->write_run_line(result.descriptor, result.outcome, result.exec_time);
  } catch (const IoError&) {
    state_.log_file.reset();  // a log that fails stops; the reports go on
  }
}

// Standard output becomes this process's to write. Where the test process was cut off
// in the middle of an event that the copy replayed, the copy's bytes of that event
// finish it; where something else was left on the console's last line (a cut event that
// cannot be finished, output of a test without capture), the line is ended, and a line
// the copy goes on with is written whole again.
void Supervisor::take_over_console() {
  if (console_.closed)
    return;
  const std::uint64_t written = board_.console.bytes.load(std::memory_order_acquire);
  auto last = static_cast<char>(board_.console.last_byte.load(std::memory_order_relaxed));
  const bool open = board_.event_open.load(std::memory_order_acquire) != 0;
  const std::uint64_t start = board_.event_start.load(std::memory_order_relaxed);
  const std::uint64_t end = board_.event_end.load(std::memory_order_relaxed);
  const bool in_step =
      board_.events_begun.load(std::memory_order_acquire) == console_.events_replayed;
  const std::string event = held_->last_event();
  held_->take_over();
  bool as_left = in_step && !open && written == end;
  if (in_step && open && console_.replica_exact && written >= start) {
    const std::uint64_t done = written - start;
    if (done <= event.size() && (done == 0 || event[done - 1] == last)) {
      if (write_fd_all(STDOUT_FILENO, std::string_view(event).substr(done)) != 0) {
        console_.closed = true;
        return;
      }
      if (event.size() > done)
        last = event.back();
      as_left = true;
    }
  }
  // An error line on the same file as the report must not land inside a report line.
  if (last != '\n' && (!as_left || stderr_is_stdout())) {
    if (write_fd_all(STDOUT_FILENO, "\n") != 0) {
      console_.closed = true;
      return;
    }
    writer_->console_line_broken();
  }
}

void Supervisor::complete_report(const EndCause& cause) {
  console_.completing = true;
  if (!console_.closed && !held_->taken_over())
    held_->take_over();
  // The log gets a line for each result this process reports, after those the test
  // process wrote; a log that cannot be opened now just stays as it is.
  if (options_.log_path) {
    try {
      state_.log_file = LogFile::open_to_append(*options_.log_path);
    } catch (const IoError&) {
    }
  }
  const RunPlan plan = plan_run(options_, registered_,
                                progress_.run_started ? progress_.seed : options_.shuffle_seed);
  if (!progress_.run_started) {
    state_.total = plan.selected;
    state_.filtered_out = registered_.size() - plan.selected;
    report([&](ReportWriter& writer) { writer.run_started(plan.selected, options_.shuffle_seed); });
  }
  progress_.reported.resize(registered_.size());
  // A benchmark's start was never reported, so its line is written whole.
  const auto report_result = [&](CompletedTest result, bool not_run, bool unannounced = false) {
    progress_.reported[result.run_index] = true;
    report([&](ReportWriter& writer) {
      if (not_run) {
        writer.test_not_run(result);
        return;
      }
      if (unannounced)
        writer.test_started(result.descriptor);
      writer.test_finished(result);
    });
    log(result);
    count(std::move(result), std::nullopt);
  };
  // The tests reported started, then bodies the board shows running that the pipe never
  // told of (a test broke it): each by what its body mark says.
  std::vector<Running> unreported = std::move(progress_.running);
  for (const auto* list : {&plan.tests, &plan.benchmarks}) {
    for (const auto& [run_index, test] : *list) {
      const bool listed = std::any_of(unreported.begin(), unreported.end(),
                                      [&](const Running& r) { return r.run_index == run_index; });
      if (!listed && !progress_.reported[run_index] &&
          body_mark(run_index) != body_mark::NOT_STARTED)
        unreported.push_back({run_index, test, {}});
    }
  }
  // A body still running brought the end about. With none running, the tests whose
  // bodies had just ended, unreported, did: a signal a test sends its own process may
  // land just after its body returns. A test a broken link kept unreported is not blamed
  // for another's crash.
  const bool own = !cause.own_reason.empty();
  const bool body_running =
      std::any_of(unreported.begin(), unreported.end(), [&](const Running& r) {
        return !progress_.reported[r.run_index] && body_mark(r.run_index) > 0;
      });
  bool blamed = false;
  for (Running& r : unreported) {
    if (progress_.reported[r.run_index])
      continue;
    const std::int64_t mark = body_mark(r.run_index);
    if (mark == body_mark::NOT_STARTED || (mark > 0 && own)) {
      // Its body never began, or the process ended on an error of the runner's own.
      const std::string_view why =
          mark == body_mark::NOT_STARTED ? NOT_RUN_REASON : NOT_FINISHED_REASON;
      CompletedTest result = not_run_result(std::move(r.test), why);
      result.run_index = r.run_index;
      report_result(std::move(result), true);
      continue;
    }
    const bool culprit = mark > 0 || (!body_running && !own);
    TestOutcome outcome = culprit ? TestOutcome::failed_with_message(cause.message_for(r.test.name))
                          : mark == body_mark::ENDED_PASSING
                              ? TestOutcome::ok()
                              : TestOutcome::failed_with_message(std::string(UNREPORTED_FAILURE));
    blamed = blamed || culprit;
    report_result(CompletedTest{r.run_index, std::move(r.test), std::move(outcome), std::nullopt,
                                std::move(r.output)},
                  false, r.benchmark);
  }
  if (!blamed) {
    TestDescriptor process_entry;
    process_entry.name = PROCESS_ENTRY_NAME;
    CompletedTest result{0,
                         process_entry,
                         TestOutcome::failed_with_message(cause.message_without_test()),
                         std::nullopt,
                         {}};
    ++state_.total;
    report([&](ReportWriter& writer) {
      writer.test_started(process_entry);
      writer.test_finished(result);
    });
    log(result);
    count(std::move(result), std::nullopt);
  }
  for (const auto* list : {&plan.tests, &plan.benchmarks}) {
    for (const auto& [run_index, test] : *list) {
      if (progress_.reported[run_index])
        continue;
      CompletedTest result = not_run_result(test, NOT_RUN_REASON);
      result.run_index = run_index;
      report_result(std::move(result), true);
    }
  }
  state_.exec_time = std::chrono::steady_clock::now() - start_;
  restore_outputs();
  report([&](ReportWriter& writer) { writer.run_finished(state_); });
}

void Supervisor::finish(int status) {
  files_.reset();  // unfinished: gone, and a temporary name removed
  if (files_failed_)
    status = RUN_FAILED_EXIT_STATUS;
  for (const pid_t group : groups_)
    ::kill(-group, SIGKILL);
  for (const std::string& dir : temp_dirs_) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::fflush(nullptr);
  // A run ended by a signal ends by that signal, once all is cleaned up: a shell loop
  // of runs stops at one Ctrl-C, as it would for any other program.
  if (facts_.interrupted_by) {
    const int signal_number = *facts_.interrupted_by;
    ::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    if (signal_number == SIGQUIT) {
      // No core file of the supervisor: the test process's is the one that tells.
      const struct rlimit none {};
      ::setrlimit(RLIMIT_CORE, &none);
    }
    ::raise(signal_number);
  }
  std::_Exit(status);
}

// The signals the supervisor catches, with what the process did with them before.
constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD};
struct sigaction g_previous[std::size(CAUGHT_SIGNALS)];

sigset_t caught_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : CAUGHT_SIGNALS)
    sigaddset(&set, signal_number);
  return set;
}

// Bytes written on the signals' pipe wake the supervisor's poll. Installed before the
// split with the signals blocked, so that none that comes while the test process starts
// is lost to either process.
void wake_on_signals(int wake_write_fd) {
  g_wake_fd = wake_write_fd;
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i)
    ::sigaction(CAUGHT_SIGNALS[i], &action, &g_previous[i]);
}

// In the test process: the signals do what they did before the split.
void restore_signals() {
  for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i)
    ::sigaction(CAUGHT_SIGNALS[i], &g_previous[i], nullptr);
}

}  // namespace

SupervisionLink* start_supervised_run(const RunOptions& options,
                                      const std::vector<TestDescriptor>& registered,
                                      std::size_t threads, const RunSettings& settings,
                                      std::optional<std::chrono::seconds> kill_after,
                                      std::unique_ptr<ReportFiles>& files) {
  // The board and a body mark per registered test, shared across the split; pages no
  // test touches are never allocated.
  const std::size_t board_size = SupervisionBoard::mapping_size(registered.size());
  void* shared =
      ::mmap(nullptr, board_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED)
    return nullptr;
  auto* board = new (shared) SupervisionBoard;
  board->registered = registered.size();
  board->start_capacity = SupervisionBoard::start_capacity_for(registered.size());
  // Opened before the split, so that both processes write and read the same file.
  std::unique_ptr<SharedOutputs> outputs = SharedOutputs::open(board->outputs_end);
  // The test process captures large outputs in pages the supervisor can read.
  if (outputs != nullptr)
    (void)shared_pages::open();
  int events[2];
  int wake[2];
  if (::pipe2(events, O_CLOEXEC) != 0) {
    ::munmap(shared, board_size);
    return nullptr;
  }
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(events[0]);
    ::close(events[1]);
    ::munmap(shared, board_size);
    return nullptr;
  }
  // A larger pipe: a test's failing output waits less for the supervisor to read it.
  (void)::fcntl(events[1], F_SETPIPE_SZ, EVENTS_PIPE_SIZE);
  const sigset_t caught = caught_set();
  sigset_t unblocked;
  ::sigprocmask(SIG_BLOCK, &caught, &unblocked);
  wake_on_signals(wake[1]);
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t supervisor_pid = ::getpid();
  const pid_t child = ::fork();
  if (child != 0)
    shared_pages::stop_lending();
  if (child < 0) {
    restore_signals();
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    for (const int fd : {events[0], events[1], wake[0], wake[1]})
      ::close(fd);
    ::munmap(shared, board_size);
    return nullptr;
  }
  if (child == 0) {
    restore_signals();
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    for (const int fd : {events[0], wake[0], wake[1]})
      ::close(fd);
    files.reset();         // the supervisor's to write
    mark_runner_thread();  // the test process's first thread has an id of its own
    claim_process_ownership();
    end_with_supervisor(supervisor_pid);
    // Never destroyed: exit handlers may still report to it after static destructors ran.
    static auto* link = new SupervisionLink(events[1], *board, outputs.release());
    set_process_end_observer(link);
    set_body_marks(board->body_marks(), registered.size());
    // On a pipe or socket the count of what went out must hold even when the process
    // dies inside a write.
    struct stat out {};
    const bool atomic_pieces =
        ::fstat(STDOUT_FILENO, &out) == 0 && (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode));
    track_console(&board->console, atomic_pieces);
    return link;
  }
  ::close(events[1]);
  ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  Supervisor supervisor(options, registered, threads, settings, kill_after, child, events[0],
                        wake[0], std::move(files), *board, outputs.get());
  supervisor.run();
}

}  // namespace testrun

#include "runner/entry/supervisor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/core/wire_records.hpp"
#include "runner/entry/end_cause.hpp"
#include "runner/entry/run_selected_tests.hpp"
#include "runner/entry/supervisor_death.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/terminal/held_terminal.hpp"

namespace testrun {
namespace {

constexpr std::string_view NOT_RUN_REASON =
    "not run: the test process ended before this test started";
// The failure entry of a run whose process ended while no test ran.
constexpr std::string_view PROCESS_ENTRY_NAME = "(test process)";
constexpr std::size_t READ_SIZE = 64 * 1024;
constexpr long BATCH_PAUSE_NANOSECONDS = 2'000'000;

// The signals' write end; the handler only writes the signal's number to it.
int g_wake_fd = -1;

void on_signal(int signal_number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  (void)!::write(g_wake_fd, &byte, 1);
  errno = saved;
}

class Supervisor {
 public:
  Supervisor(const RunOptions& options, const std::vector<TestDescriptor>& registered,
             std::size_t threads, std::optional<std::chrono::seconds> kill_after, pid_t child,
             int events_fd, int wake_fd, std::unique_ptr<ReportFiles> files)
      : options_(options),
        registered_(registered),
        kill_after_(kill_after),
        child_(child),
        events_fd_(events_fd),
        wake_fd_(wake_fd),
        files_(std::move(files)) {
    if (files_ && files_->empty())
      files_.reset();
    auto held = std::make_unique<HeldTerminal>();
    held_ = held.get();
    writer_ = make_writer_for_run(options, registered, threads, ReportOutput(std::move(held)));
  }

  [[noreturn]] void run();

 private:
  struct Running {
    TestDescriptor test;
    std::chrono::steady_clock::time_point since;
    std::string output;  // what it printed when it ended the process, if it did
  };

  void wait_for_child();
  int poll_timeout() const;
  std::size_t read_events();  // the bytes that came
  void pause_while_busy();
  void drain_events();
  void take(const std::string& body);
  void handle_wake();
  void check_kill_after();
  template <class Event>
  void report(const Event& event);
  void finish_files();
  void log(const CompletedTest& result);
  void drop_files(const IoError& error);
  void complete_report(const EndCause& cause);
  [[noreturn]] void finish(int status);

  const RunOptions& options_;
  const std::vector<TestDescriptor>& registered_;
  std::optional<std::chrono::seconds> kill_after_;
  pid_t child_;
  int events_fd_;
  int wake_fd_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  HeldTerminal* held_ = nullptr;
  std::unique_ptr<ReportWriter> writer_;
  // Once true, nothing more goes to the console copy: it is not this process's to write,
  // or standard output failed while this process wrote it.
  bool console_closed_ = false;
  bool completing_ = false;
  std::unique_ptr<ReportFiles> files_;  // null once finished, or when there are none
  bool files_failed_ = false;
  RunState state_;
  WireFrames frames_;

  bool run_started_ = false;
  std::optional<std::uint64_t> seed_;
  bool run_finished_ = false;
  std::optional<int> ending_status_;
  std::vector<Running> running_;                // in start order
  std::map<std::string, std::size_t> started_;  // how often each name started
  std::vector<std::string> temp_dirs_;
  std::vector<pid_t> groups_;

  bool check_child_ = true;
  bool reaped_ = false;
  EndFacts facts_;
};

void Supervisor::run() {
  wait_for_child();
  drain_events();
  if (ending_status_) {
    // The test process ended its own way and said so, on the console too; the report
    // files are this process's to finish.
    if (!run_finished_ && files_) {
      console_closed_ = true;
      complete_report(describe_end(facts_));
    }
    finish(*ending_status_);
  }
  const bool clean_exit = WIFEXITED(facts_.wait_status) && WEXITSTATUS(facts_.wait_status) == 0;
  if (run_finished_ && clean_exit)
    finish(0);
  const EndCause cause = describe_end(facts_);
  if (cause.needs_error_line)
    (void)write_fd_all(STDERR_FILENO, "error: " + cause.process_text + "\n");
  // A report whose closing part had begun is left as it is.
  if (!run_finished_)
    complete_report(cause);
  finish(RUN_FAILED_EXIT_STATUS);
}

void Supervisor::wait_for_child() {
  while (!reaped_) {
    if (check_child_) {
      check_child_ = false;
      const pid_t ended = ::waitpid(child_, &facts_.wait_status, WNOHANG);
      if (ended == child_ || (ended < 0 && errno == ECHILD)) {
        reaped_ = true;
        break;
      }
    }
    pollfd fds[2] = {{events_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, poll_timeout());
    if (ready < 0 && errno != EINTR)
      check_child_ = true;  // nothing sensible to wait on; look at the child again
    if (ready > 0) {
      if ((fds[1].revents & POLLIN) != 0)
        handle_wake();
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const std::size_t got = read_events();
        // A full read means more is waiting (a large output): read on at once. A child
        // already seen ending (its signal was read above) sends nothing more to wait for.
        if (got > 0 && got < READ_SIZE && !check_child_)
          pause_while_busy();
      }
    }
    check_kill_after();
  }
}

int Supervisor::poll_timeout() const {
  if (!kill_after_ || running_.empty() || facts_.overran_test)
    return -1;
  const auto deadline = running_.front().since + *kill_after_;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero())
    return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::size_t Supervisor::read_events() {
  char buffer[READ_SIZE];
  const ssize_t n = ::read(events_fd_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR)
    return 0;
  if (n <= 0) {
    // The test process is gone (or handed its end of the pipe to no one).
    events_fd_ = -1;
    check_child_ = true;
    return 0;
  }
  frames_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
  while (std::optional<std::string> body = frames_.next())
    take(*body);
  return static_cast<std::size_t>(n);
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
  while (events_fd_ >= 0) {
    char buffer[READ_SIZE];
    const ssize_t n = ::read(events_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    frames_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (std::optional<std::string> body = frames_.next())
      take(*body);
  }
}

void Supervisor::take(const std::string& body) {
  if (body.empty())
    return;
  WireReader in(std::string_view(body).substr(1));
  const auto kind = static_cast<WireKind>(body[0]);
  try {
    switch (kind) {
      case WireKind::RunStarted: {
        const std::uint64_t count = in.u64();
        const bool seeded = in.u8() != 0;
        const std::uint64_t seed = in.u64();
        if (seeded)
          seed_ = seed;
        run_started_ = true;
        state_.total = count;
        state_.filtered_out = registered_.size() - count;
        report([&](ReportWriter& writer) { writer.run_started(count, seed_); });
        return;
      }
      case WireKind::TestStarted: {
        TestDescriptor test = read_descriptor(in);
        ++started_[test.name];
        report([&](ReportWriter& writer) { writer.test_started(test); });
        running_.push_back({std::move(test), std::chrono::steady_clock::now(), {}});
        return;
      }
      case WireKind::TestTimedOut: {
        const TestDescriptor test = read_descriptor(in);
        report([&](ReportWriter& writer) { writer.test_timed_out(test); });
        return;
      }
      case WireKind::TestFinished: {
        CompletedTest result = read_completed(in);
        const auto found = std::find_if(running_.begin(), running_.end(), [&](const Running& r) {
          return r.test.name == result.descriptor.name;
        });
        if (found != running_.end())
          running_.erase(found);
        report([&](ReportWriter& writer) { writer.test_finished(result); });
        state_.count_result(std::move(result));
        return;
      }
      case WireKind::RunFinished: {
        const bool timed = in.u8() != 0;
        const auto nanoseconds = std::chrono::nanoseconds(static_cast<std::int64_t>(in.u64()));
        if (timed)
          state_.exec_time = std::chrono::duration_cast<Duration>(nanoseconds);
        run_finished_ = true;
        finish_files();
        return;
      }
      case WireKind::TempDirCreated:
        temp_dirs_.push_back(in.text());
        return;
      case WireKind::TempDirForgotten: {
        const auto found = std::find(temp_dirs_.begin(), temp_dirs_.end(), in.text());
        if (found != temp_dirs_.end())
          temp_dirs_.erase(found);
        return;
      }
      case WireKind::GroupStarted:
        groups_.push_back(static_cast<pid_t>(in.u64()));
        return;
      case WireKind::GroupForgotten: {
        const auto found = std::find(groups_.begin(), groups_.end(), static_cast<pid_t>(in.u64()));
        if (found != groups_.end())
          groups_.erase(found);
        return;
      }
      case WireKind::TestOutput: {
        const std::string name = in.text();
        std::string bytes = in.text();
        for (Running& r : running_) {
          if (r.test.name == name) {
            r.output += bytes;
            break;
          }
        }
        return;
      }
      case WireKind::TestCalledExit:
        facts_.exit_test = in.text();
        facts_.exit_test_status = static_cast<int>(in.u64());
        return;
      case WireKind::Ending:
        ending_status_ = static_cast<int>(in.u64());
        return;
    }
  } catch (const IoError&) {
    // A message cut short: the test process sends whole frames, so it cannot happen.
  }
}

// Every event goes to the console copy and to the report files. The copy writes nothing
// while it is held, and a terminal that cannot expand a colour fails in the test process
// too, which then ends its own way; once this process writes the console report, a
// failure means standard output is gone and nothing more is written there.
template <class Event>
void Supervisor::report(const Event& event) {
  if (!console_closed_) {
    try {
      event(*writer_);
    } catch (const IoError&) {
      console_closed_ = completing_;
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
  (void)write_fd_all(STDERR_FILENO,
                     std::string("error: io error when listing tests: ") + error.what() + "\n");
  files_.reset();
  files_failed_ = true;
}

void Supervisor::handle_wake() {
  unsigned char signals[64];
  const ssize_t n = ::read(wake_fd_, signals, sizeof signals);
  for (ssize_t i = 0; i < n; ++i) {
    const int signal_number = signals[i];
    if (signal_number == SIGCHLD) {
      check_child_ = true;
      continue;
    }
    // The first of these is passed on; a second one means the test process did not end
    // by the first, so it is ended for good.
    if (!facts_.interrupted_by) {
      facts_.interrupted_by = signal_number;
      ::kill(child_, signal_number);
    } else {
      ::kill(child_, SIGKILL);
    }
  }
}

void Supervisor::check_kill_after() {
  if (!kill_after_ || running_.empty() || facts_.overran_test || reaped_)
    return;
  if (std::chrono::steady_clock::now() - running_.front().since < *kill_after_)
    return;
  facts_.overran_test = running_.front().test.name;
  facts_.kill_after = *kill_after_;
  ::kill(child_, SIGKILL);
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

void Supervisor::complete_report(const EndCause& cause) {
  completing_ = true;
  if (!console_closed_)
    held_->take_over();
  // The log gets a line for each result this process reports, after those the test
  // process wrote; a log that cannot be opened now just stays as it is.
  if (options_.log_path) {
    try {
      state_.log_file = LogFile::open_to_append(*options_.log_path);
    } catch (const IoError&) {
    }
  }
  {
    const RunPlan plan =
        plan_run(options_, registered_, run_started_ ? seed_ : options_.shuffle_seed);
    if (!run_started_) {
      state_.total = plan.selected;
      state_.filtered_out = registered_.size() - plan.selected;
      report([&](ReportWriter& writer) {
        writer.run_started(plan.selected, options_.shuffle_seed);
      });
    }
    for (Running& r : running_) {
      TestOutcome outcome = TestOutcome::failed_with_message(cause.message_for(r.test.name));
      CompletedTest result{0, std::move(r.test), std::move(outcome), std::nullopt,
                           std::move(r.output)};
      report([&](ReportWriter& writer) { writer.test_finished(result); });
      log(result);
      state_.count_result(std::move(result));
    }
    if (running_.empty()) {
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
      state_.count_result(std::move(result));
    }
    for (const auto* list : {&plan.tests, &plan.benchmarks}) {
      for (const auto& [run_index, test] : *list) {
        const auto found = started_.find(test.name);
        if (found != started_.end() && found->second > 0) {
          --found->second;
          continue;
        }
        CompletedTest result = not_run_result(test, NOT_RUN_REASON);
        report([&](ReportWriter& writer) { writer.test_not_run(result); });
        log(result);
        state_.count_result(std::move(result));
      }
    }
    state_.exec_time = std::chrono::steady_clock::now() - start_;
    report([&](ReportWriter& writer) { writer.run_finished(state_); });
  }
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
  std::_Exit(status);
}

// Bytes written on the signals' pipe wake the supervisor's poll.
void wake_on_signals(int wake_write_fd) {
  g_wake_fd = wake_write_fd;
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD})
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

SupervisionLink* start_supervised_run(const RunOptions& options,
                                      const std::vector<TestDescriptor>& registered,
                                      std::size_t threads,
                                      std::optional<std::chrono::seconds> kill_after,
                                      std::unique_ptr<ReportFiles>& files) {
  int events[2];
  int wake[2];
  if (::pipe2(events, O_CLOEXEC) != 0)
    return nullptr;
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(events[0]);
    ::close(events[1]);
    return nullptr;
  }
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t supervisor_pid = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    for (const int fd : {events[0], events[1], wake[0], wake[1]})
      ::close(fd);
    return nullptr;
  }
  if (child == 0) {
    for (const int fd : {events[0], wake[0], wake[1]})
      ::close(fd);
    files.reset();  // the supervisor's to write
    mark_runner_thread();  // the test process's first thread has an id of its own
    claim_process_ownership();
    end_with_supervisor(supervisor_pid);
    // Never destroyed: exit handlers may still report to it after static destructors ran.
    static auto* link = new SupervisionLink(events[1]);
    set_process_end_observer(link);
    return link;
  }
  ::close(events[1]);
  wake_on_signals(wake[1]);
  Supervisor supervisor(options, registered, threads, kill_after, child, events[0], wake[0],
                        std::move(files));
  supervisor.run();
}

}  // namespace testrun

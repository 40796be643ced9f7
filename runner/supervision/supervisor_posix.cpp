#include "runner/supervision/supervisor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "runner/core/console_track.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/core/shared_pages.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/crash_note.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/supervision/board_reset.hpp"
#include "runner/supervision/shared_outputs.hpp"
#include "runner/supervision/supervising_loop.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/supervisor_death.hpp"
#include "runner/supervision/supervisor_signals.hpp"

namespace testrun {
namespace {

constexpr int EVENTS_PIPE_SIZE = 1024 * 1024;

// What a split needs and gives: the board and outputs both processes share, the signals'
// pipe (read by the supervisor), and what each side keeps of the new events pipe.
struct Split {
  SupervisionBoard* board;
  std::size_t slots;
  SharedOutputs* outputs;
  int wake[2];
  pid_t supervisor_pid;
  // Results:
  std::chrono::system_clock::time_point started{};
  pid_t child = -1;
  int events_read = -1;
  SupervisionLink* link = nullptr;  // in the child only
};

// Forks one test process. In the child, sets it up as the test process and makes its
// link; in the parent, keeps the read end of its pipe. False when the system refused, with
// errno saying why.
bool fork_test_process(Split& split) {
  int events[2];
  if (::pipe2(events, O_CLOEXEC) != 0)
    return false;
  // A larger pipe: a test's failing output waits less for the supervisor to read it.
  (void)::fcntl(events[1], F_SETPIPE_SZ, EVENTS_PIPE_SIZE);
  const sigset_t caught = caught_signals();
  sigset_t unblocked;
  ::sigprocmask(SIG_BLOCK, &caught, &unblocked);
  std::fflush(nullptr);  // nothing buffered may be written twice
  split.started = std::chrono::system_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    ::close(events[0]);
    ::close(events[1]);
    errno = error;
    return false;
  }
  if (child == 0) {
    restore_signals();
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    for (const int fd : {events[0], split.wake[0], split.wake[1]})
      ::close(fd);
    mark_runner_thread();  // the test process's first thread has an id of its own
    claim_process_ownership();
    end_with_supervisor(split.supervisor_pid);
    // From the start, not only once a sibling runs: whatever ends this process, the keeper
    // then continues a supervisor that a test stopped.
    start_keeping_process_groups(split.supervisor_pid);
    // Never destroyed: exit handlers may still report to it after static destructors ran.
    split.link = new SupervisionLink(events[1], *split.board, split.outputs, split.supervisor_pid,
                                     watch_for_supervisor_death);
    set_process_end_observer(split.link);
    set_body_marks(split.board->body_marks(), split.slots);
    set_dying_note(&split.board->dying_body);
    set_crash_frames(&split.board->crash);
    // On a pipe or socket the count of what went out must hold even when the process
    // dies inside a write.
    struct stat out {};
    const bool atomic_pieces =
        ::fstat(STDOUT_FILENO, &out) == 0 && (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode));
    track_console(&split.board->console, atomic_pieces);
    split.child = 0;
    return true;
  }
  shared_pages::stop_lending();
  ::close(events[1]);
  ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  split.child = child;
  split.events_read = events[0];
  return true;
}

SupervisedStart refused(int error) {
  SupervisedStart start;
  start.refused = error != 0 ? error : EAGAIN;
  return start;
}

}  // namespace

SupervisedStart start_supervised_run(const RunOptions& options,
                                     const std::vector<TestDescriptor>& registered,
                                     const RunPlan& plan, std::unique_ptr<ReportFiles>& files) {
  // The board and a body mark per run of the plan, shared across the split; pages no
  // test touches are never allocated.
  const std::size_t slots = plan.board_slots();
  const std::size_t board_size = SupervisionBoard::mapping_size(slots);
  void* shared =
      ::mmap(nullptr, board_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED)
    return refused(errno);
  auto* board = new (shared) SupervisionBoard;
  board->slots = slots;
  board->start_capacity = SupervisionBoard::start_capacity_for(slots);
  // Opened before the split, so that both processes write and read the same file; never
  // destroyed (every test process uses it to its end).
  SharedOutputs* outputs = SharedOutputs::open(board->outputs_end).release();
  // The test process captures large outputs in pages the supervisor can read.
  if (outputs != nullptr)
    (void)shared_pages::open();
  Split split{board, slots, outputs, {-1, -1}, ::getpid()};
  if (::pipe2(split.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;
    ::munmap(shared, board_size);
    return refused(error);
  }
  // Installed before the split with the signals blocked, so that none that comes while
  // the test process starts is lost to either process.
  const sigset_t caught = caught_signals();
  sigset_t unblocked;
  ::sigprocmask(SIG_BLOCK, &caught, &unblocked);
  wake_on_signals(split.wake[1]);
  ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  // What a test process leaves running when it dies becomes this process's child, not
  // init's: its sibling groups can then still be told from anyone else's. Set before the
  // first test process starts (a fork does not pass it on), so that nothing it starts can
  // be orphaned first.
  (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (!fork_test_process(split)) {
    const int error = errno;
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 0);
    restore_signals();
    ::close(split.wake[0]);
    ::close(split.wake[1]);
    ::munmap(shared, board_size);
    return refused(error);
  }
  if (split.child == 0) {
    files.reset();  // the supervisor's to write
    return {split.link, plan, false};
  }
  // Never destroyed: a fresh test process returns from here while it lives on, and keeps
  // it reachable (a leak checker at that process's exit finds it through the global).
  static RunSupervisor* supervisor = nullptr;
  supervisor = new RunSupervisor(options, registered, plan, std::move(files), *board, outputs,
                                 split.wake[0]);
  for (;;) {
    std::optional<RunPlan> rest = supervisor->follow(split.child, split.events_read, split.started);
    clear_board(*board, slots);
    if (!fork_test_process(split))
      supervisor->cannot_go_on();
    if (split.child == 0)
      return {split.link, std::move(*rest), true};
  }
}

}  // namespace testrun

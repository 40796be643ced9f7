#include "runner/supervision/supervisor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "runner/core/console_track.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/core/shared_pages.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/thread_identity.hpp"
#include "runner/supervision/shared_outputs.hpp"
#include "runner/supervision/supervising_loop.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/supervisor_death.hpp"
#include "runner/supervision/supervisor_signals.hpp"

namespace testrun {
namespace {

constexpr int EVENTS_PIPE_SIZE = 1024 * 1024;

}  // namespace

SupervisionLink* start_supervised_run(const RunOptions& options,
                                      const std::vector<TestDescriptor>& registered,
                                      const RunPlan& plan, std::unique_ptr<ReportFiles>& files) {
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
  const sigset_t caught = caught_signals();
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
  // What the test process leaves running when it dies becomes this process's child, not
  // init's: its sibling groups can then still be told from anyone else's.
  (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  supervise(options, registered, plan, {child, events[0], wake[0]}, std::move(files), *board,
            outputs.get());
}

}  // namespace testrun

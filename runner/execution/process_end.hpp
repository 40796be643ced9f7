#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "runner/core/test_outcome.hpp"

namespace testrun {

// How the process ends, whichever way it ends without a signal: every path that ends it
// (a finished or failed run, fail-fast with tests still running, an abort on the runner's
// thread, an I/O error, a test calling exit) first kills the process groups of siblings
// still registered and removes the temporary directories still registered, so that none
// outlives the process. A signal skips all of that; a supervising process, told through
// the observer below, then does it instead. All of it belongs to the owning process
// (core/owning_process.hpp): in a child that a test forked, registrations and releases do
// nothing, end_process only ends the child, and exit() ends it as it would without the
// frame.

// Told of what the process would have to clean up and of how it ends. Calls come from any
// thread, each while the registry's lock is held, so that the observer sees creations
// and removals in the order they happened.
class ProcessEndObserver {
 public:
  virtual ~ProcessEndObserver() = default;
  // Before a temporary directory or a process group is first made or registered, with
  // the registries' lock held: what must release them when the process is cut off starts
  // only once there is something to release.
  virtual void resources_coming() = 0;
  virtual void temp_dir_created(const std::string& path) = 0;
  virtual void temp_dir_forgotten(const std::string& path) = 0;
  virtual void group_started(pid_t group) = 0;
  virtual void group_forgotten(pid_t group) = 0;
  // What the test on the calling thread had printed when it ended the process.
  virtual void test_output(std::string_view test_name, std::string_view bytes) = 0;
  virtual void test_called_exit(std::string_view test_name, std::optional<std::size_t> run_index,
                                int status) = 0;
  // A failure its worker decided, told before the test's body is marked ended, so that a
  // death before its report cannot take its message and output.
  virtual void failure_decided(const CompletedTest&) {}
  // The process ends through end_process with `status`.
  virtual void ending(int status) = 0;
};

// Set once, before any thread exists; null (the default) for none.
void set_process_end_observer(ProcessEndObserver* observer);
ProcessEndObserver* process_end_observer();

// Creates the directory `path` (mode 0700) and registers it as a temporary directory that
// the process owns until forget_temp_dir; returns 0 or the error number of mkdir. Creation
// and registration are one step, and once the process has begun to end no directory is
// created any more (the calling thread waits for the end), so none can slip past the
// removal.
int create_temp_dir(const std::string& path);
void forget_temp_dir(const std::string& path);

// Registers the process group of a program started in a group of its own, until
// forget_process_group (after the program ended, before it is reaped, so that the id
// cannot yet be another group's). A registered group is also killed when the whole run is
// killed outright: a keeper process outside the run's group (execution/group_keeper.hpp)
// holds it. start_keeping_process_groups starts that keeper once, and is called before
// the first such program starts, so that nothing the program starts can come first;
// register_process_group starts it as well. forget_process_group says whether the group
// was still registered: false when the process's end has killed it already. A test
// process starts the keeper at once with its `supervisor`, which the keeper continues once
// the test process has gone (group_keeper.hpp says why).
void start_keeping_process_groups(pid_t supervisor = 0);
void register_process_group(pid_t group);
bool forget_process_group(pid_t group);

// Kills every registered process group (SIGKILL), then removes every registered
// directory with its contents (errors ignored), and forgets both: the programs go first
// so that none is still writing into a directory being removed.
void release_process_resources();

// Flushes C stdio, tells the observer, kills the registered process groups, removes the
// registered temporary directories and ends the process with `status` at once, without
// waiting for threads that are still running.
[[noreturn]] void end_process(int status);

// While a run is in progress, a call to exit() from anywhere but the runner's own ending
// is a fault of the test that made it: the process writes one line naming the calling
// thread (a test's worker is named after its test) and the status to standard error, and
// ends with status 101 instead; the observer learns which test it was, not an ending of
// the process's own. install_exit_guard is idempotent.
void install_exit_guard();
void set_run_in_progress(bool in_progress);

}  // namespace testrun

#pragma once

#include <string>

namespace testrun {

// How the process ends, whichever way it ends without a signal: every path that ends it
// (a finished or failed run, fail-fast with tests still running, an abort on the runner's
// thread, an I/O error, a test calling exit) first removes the temporary directories that
// are still registered, so that none outlives the process.

// Creates the directory `path` (mode 0700) and registers it as a temporary directory that
// the process owns until forget_temp_dir; returns 0 or the error number of mkdir. Creation
// and registration are one step, and once the process has begun to end no directory is
// created any more (the calling thread waits for the end), so none can slip past the
// removal.
int create_temp_dir(const std::string& path);
void forget_temp_dir(const std::string& path);
// Removes every registered directory with its contents (errors ignored) and forgets it.
void remove_temp_dirs();

// Flushes C stdio, removes the registered temporary directories and ends the process with
// `status` at once, without waiting for threads that are still running.
[[noreturn]] void end_process(int status);

// While a run is in progress, a call to exit() from anywhere but the runner's own ending
// is a fault of the test that made it: the process writes one line naming the calling
// thread (a test's worker is named after its test) and the status to standard error, and
// ends with status 101 instead. install_exit_guard is idempotent.
void install_exit_guard();
void set_run_in_progress(bool in_progress);

// Names the test whose body runs on the calling thread, for the exit guard, for the
// scope's life. exit() destroys the calling thread's thread-local strings before its
// handlers run, so the guard keeps only a plain pointer to a name that outlives the body.
class ExitGuardName {
 public:
  explicit ExitGuardName(const std::string& test_name);
  ~ExitGuardName();
  ExitGuardName(const ExitGuardName&) = delete;
  ExitGuardName& operator=(const ExitGuardName&) = delete;

 private:
  const std::string* previous_;
};

}  // namespace testrun

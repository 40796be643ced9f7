#include "runner/execution/process_end.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "runner/core/console_write.hpp"
#include "runner/execution/abort.hpp"

namespace testrun {
namespace {

std::mutex& temp_dirs_lock() {
  static std::mutex lock;
  return lock;
}

// Never destroyed: exit handlers may still read it after static destructors ran.
std::vector<std::string>& temp_dirs() {
  static auto* dirs = new std::vector<std::string>;
  return *dirs;
}

std::atomic<bool> g_run_in_progress{false};
bool g_ending = false;  // guarded by temp_dirs_lock()
thread_local const std::string* t_exit_guard_name = nullptr;

constexpr int TEST_CALLED_EXIT_STATUS = 101;

void on_exit_call(int status, void*) {
  if (!g_run_in_progress.load()) {
    remove_temp_dirs();
    return;
  }
  const std::string who =
      t_exit_guard_name != nullptr
          ? "test '" + *t_exit_guard_name + "'"
          : std::string(is_runner_thread() ? "the runner's thread" : "a thread outside any test");
  const std::string line = "\nerror: " + who + " called exit(" + std::to_string(status) +
                           ") while the run was in progress; a test must not end the process\n";
  write_fd_all(STDERR_FILENO, line);
  end_process(TEST_CALLED_EXIT_STATUS);
}

}  // namespace

int create_temp_dir(const std::string& path) {
  std::unique_lock lock(temp_dirs_lock());
  if (g_ending) {
    lock.unlock();
    for (;;)
      ::pause();  // the process is ending; this thread ends with it
  }
  if (::mkdir(path.c_str(), 0700) != 0)
    return errno;
  temp_dirs().push_back(path);
  return 0;
}

void forget_temp_dir(const std::string& path) {
  const std::lock_guard lock(temp_dirs_lock());
  std::vector<std::string>& dirs = temp_dirs();
  const auto found = std::find(dirs.begin(), dirs.end(), path);
  if (found != dirs.end())
    dirs.erase(found);
}

void remove_temp_dirs() {
  std::vector<std::string> dirs;
  {
    const std::lock_guard lock(temp_dirs_lock());
    g_ending = true;
    dirs.swap(temp_dirs());
  }
  for (const std::string& dir : dirs) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

void end_process(int status) {
  std::fflush(nullptr);
  remove_temp_dirs();
  std::_Exit(status);
}

void install_exit_guard() {
  static std::once_flag once;
  std::call_once(once, [] { ::on_exit(on_exit_call, nullptr); });
}

void set_run_in_progress(bool in_progress) {
  g_run_in_progress.store(in_progress);
}

ExitGuardName::ExitGuardName(const std::string& test_name) : previous_(t_exit_guard_name) {
  t_exit_guard_name = &test_name;
}

ExitGuardName::~ExitGuardName() {
  t_exit_guard_name = previous_;
}

}  // namespace testrun

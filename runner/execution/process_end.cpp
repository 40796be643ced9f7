#include "runner/execution/process_end.hpp"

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

#include "runner/core/console_track.hpp"
#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/execution/group_keeper.hpp"
#include "runner/execution/process_end_calls.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

// Guards the registered temporary directories, the registered process groups and
// g_ending. Only the owning process takes it: a thread of the parent may have held it when
// a test forked, and in the child it would then stay locked for good.
std::mutex& dirs_groups_ending_lock() {
  static std::mutex lock;
  return lock;
}

// Never destroyed: exit handlers may still read it after static destructors ran.
std::vector<std::string>& temp_dirs() {
  static auto* dirs = new std::vector<std::string>;
  return *dirs;
}

// Never destroyed, as above.
std::vector<pid_t>& process_groups() {
  static auto* groups = new std::vector<pid_t>;
  return *groups;
}

ProcessEndObserver* g_observer = nullptr;
std::atomic<bool> g_run_in_progress{false};
bool g_ending = false;  // guarded by dirs_groups_ending_lock()

[[noreturn]] void end_quietly(int status) {
  std::fflush(nullptr);
  release_process_resources();
  std::_Exit(status);
}

void on_exit_call(std::optional<int> status) {
  // A forked child's exit is its own: it ends that child with the status it was given.
  if (!in_owning_process())
    return;
  if (!g_run_in_progress.load()) {
    release_process_resources();
    return;
  }
  hold_console_for_end();
  const std::string* test_name = current_identity().test_name;
  const std::string who =
      test_name != nullptr
          ? "test '" + *test_name + "'"
          : std::string(is_runner_thread() ? "the runner's thread" : "a thread outside any test");
  const std::string line = "\nerror: " + who + " called exit(" +
                           (status ? std::to_string(*status) : std::string()) +
                           ") while the run was in progress; a test must not end the process\n";
  write_fd_all(STDERR_FILENO, line);
  if (g_observer != nullptr && test_name != nullptr)
    g_observer->test_called_exit(*test_name, current_identity().run_index, status.value_or(-1));
  end_quietly(RUN_FAILED_EXIT_STATUS);
}

}  // namespace

int create_temp_dir(const std::string& path) {
  if (!in_owning_process())
    return make_private_dir(path);  // the child's to remove: no release of the owner's
  std::unique_lock lock(dirs_groups_ending_lock());
  if (g_ending) {
    lock.unlock();
    block_forever();  // the process is ending; this thread ends with it
  }
  if (g_observer != nullptr)
    g_observer->resources_coming();
  if (const int error = make_private_dir(path))
    return error;
  temp_dirs().push_back(path);
  if (g_observer != nullptr)
    g_observer->temp_dir_created(path);
  return 0;
}

void forget_temp_dir(const std::string& path) {
  if (!in_owning_process())
    return;
  const std::lock_guard lock(dirs_groups_ending_lock());
  std::vector<std::string>& dirs = temp_dirs();
  const auto found = std::find(dirs.begin(), dirs.end(), path);
  if (found != dirs.end()) {
    dirs.erase(found);
    if (g_observer != nullptr)
      g_observer->temp_dir_forgotten(path);
  }
}

namespace {

void remove_temp_dirs() {
  std::vector<std::string> dirs;
  {
    const std::lock_guard lock(dirs_groups_ending_lock());
    g_ending = true;
    dirs.swap(temp_dirs());
  }
  for (const std::string& dir : dirs) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

}  // namespace

void start_keeping_process_groups(pid_t supervisor) {
  if (!in_owning_process())
    return;
  const std::lock_guard lock(dirs_groups_ending_lock());
  if (g_observer != nullptr)
    g_observer->resources_coming();
  start_group_keeper(supervisor);
}

void register_process_group(pid_t group) {
  if (!in_owning_process())
    return;
  const std::lock_guard lock(dirs_groups_ending_lock());
  if (g_observer != nullptr)
    g_observer->resources_coming();
  start_group_keeper();
  keeper_group_started(group);
  process_groups().push_back(group);
  if (g_observer != nullptr)
    g_observer->group_started(group);
}

bool forget_process_group(pid_t group) {
  if (!in_owning_process())
    return true;
  const std::lock_guard lock(dirs_groups_ending_lock());
  std::vector<pid_t>& groups = process_groups();
  const auto found = std::find(groups.begin(), groups.end(), group);
  if (found != groups.end()) {
    groups.erase(found);
    keeper_group_ended(group);
    if (g_observer != nullptr)
      g_observer->group_forgotten(group);
    return true;
  }
  return false;
}

namespace {

void kill_process_groups() {
  const std::lock_guard lock(dirs_groups_ending_lock());
  for (const pid_t group : process_groups()) {
    kill_group(group);
    keeper_group_ended(group);
  }
  process_groups().clear();
}

}  // namespace

void release_process_resources() {
  if (!in_owning_process())
    return;
  kill_process_groups();
  remove_temp_dirs();
}

void set_process_end_observer(ProcessEndObserver* observer) {
  g_observer = observer;
}

ProcessEndObserver* process_end_observer() {
  return g_observer;
}

void end_process(int status) {
  std::fflush(nullptr);
  if (!in_owning_process())
    std::_Exit(status);  // a forked child tells no one and releases nothing of the owner's
  hold_console_for_end();
  if (g_observer != nullptr)
    g_observer->ending(status);
  end_quietly(status);
}

void install_exit_guard() {
  static std::once_flag once;
  std::call_once(once, [] { call_at_exit(on_exit_call); });
}

void set_run_in_progress(bool in_progress) {
  g_run_in_progress.store(in_progress);
}

}  // namespace testrun

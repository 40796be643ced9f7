#include "tests/home_owner_mark.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runner/core/owning_process.hpp"
#include "runner/execution/process_end.hpp"
#include "tests/temp_name_source.hpp"

namespace testrun {
namespace {

constexpr const char* PARTIAL_NAME = ".testrun-owner.partial";

bool home_name(std::string_view name) {
  if (name.size() != 10 || !name.starts_with(".tmp"))
    return false;
  for (const char c : name.substr(4)) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0)
      return false;
  }
  return true;
}

// Whether the home at `dir_fd`'s `name` was marked by a run that no longer lives: its
// mark can be locked.
bool left_over(int base_fd, const char* name) {
  struct stat home;
  if (::fstatat(base_fd, name, &home, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(home.st_mode) ||
      home.st_uid != ::geteuid())
    return false;
  const int home_fd = ::openat(base_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (home_fd < 0)
    return false;
  const int mark = ::openat(home_fd, HomeOwnerMark::FILE_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(home_fd);
  if (mark < 0)
    return false;
  struct stat node;
  const bool dead = ::fstat(mark, &node) == 0 && S_ISREG(node.st_mode) &&
                    node.st_uid == ::geteuid() && ::flock(mark, LOCK_EX | LOCK_NB) == 0;
  ::close(mark);
  return dead;
}

// Removes the dead home `name` under `base` once it is this process's: it replaces an
// empty directory that this process registered as its own (execution/process_end.hpp), so
// that a process ending in the middle (or dying, under supervision) still removes what it
// took over, instead of leaving a home half removed and no longer marked. A home that
// another run's sweep took first is left to that run.
void take_and_remove(const std::string& base, const std::string& name) {
  TempNameSource names;
  std::string taken;
  for (int attempt = 0; attempt < 8 && taken.empty(); ++attempt) {
    std::string path = base + "/" + names.next();
    const int error = create_temp_dir(path);
    if (error == 0)
      taken = std::move(path);
    else if (error != EEXIST)
      return;
  }
  if (taken.empty())
    return;
  if (::rename((base + "/" + name).c_str(), taken.c_str()) != 0) {
    ::rmdir(taken.c_str());
    forget_temp_dir(taken);
    return;
  }
  // The mark goes last, and the directory right after it: a process killed outright in
  // the middle (nobody then removes what it registered) leaves a marked home behind, which
  // the next sweep takes on, rather than one that no sweep would touch.
  std::error_code error;
  std::vector<std::filesystem::path> rest;
  for (std::filesystem::directory_iterator it(taken, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename() != HomeOwnerMark::FILE_NAME)
      rest.push_back(it->path());
  }
  for (const std::filesystem::path& entry : rest) {
    if (!error)
      std::filesystem::remove_all(entry, error);
  }
  if (error)
    return;  // still registered: the run's end tries again
  const std::string mark = taken + "/" + HomeOwnerMark::FILE_NAME;
  if ((::unlink(mark.c_str()) == 0 || errno == ENOENT) && ::rmdir(taken.c_str()) == 0)
    forget_temp_dir(taken);
}

}  // namespace

HomeOwnerMark HomeOwnerMark::place(const std::string& home) {
  // Locked under a name the sweep does not read, then given its name: a sweep never
  // finds the mark of a live home unlocked.
  const std::string partial = home + "/" + PARTIAL_NAME;
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return HomeOwnerMark();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    ::unlink(partial.c_str());
    return HomeOwnerMark();
  }
  const std::string owner = "pid " + std::to_string(::getpid()) + "\n";
  (void)!::write(fd, owner.data(), owner.size());
  if (::rename(partial.c_str(), (home + "/" + FILE_NAME).c_str()) != 0) {
    ::close(fd);
    ::unlink(partial.c_str());
    return HomeOwnerMark();
  }
  return HomeOwnerMark(fd);
}

HomeOwnerMark::HomeOwnerMark(HomeOwnerMark&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HomeOwnerMark& HomeOwnerMark::operator=(HomeOwnerMark&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HomeOwnerMark::~HomeOwnerMark() {
  if (fd_ >= 0)
    ::close(fd_);
}

void remove_left_over_homes(const std::string& base) {
  const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base_fd < 0)
    return;
  std::vector<std::string> dead;
  if (DIR* dir = ::fdopendir(::dup(base_fd))) {
    while (const dirent* entry = ::readdir(dir)) {
      if (home_name(entry->d_name) && left_over(base_fd, entry->d_name))
        dead.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  ::close(base_fd);
  for (const std::string& name : dead)
    take_and_remove(base, name);
}

namespace {

std::mutex g_sweep_lock;
// Guarded by g_sweep_lock. Never destroyed: a process may end with the sweep unfinished
// (no home was made whose end waits for it), which is safe, while destroying a thread
// that was not waited for would end the process.
std::thread& g_sweep = *new std::thread;

}  // namespace

void start_sweep_of_left_over_homes(const std::string& base) {
  std::unique_lock lock(g_sweep_lock);
  if (g_sweep.joinable())
    return;
  try {
    g_sweep = std::thread(remove_left_over_homes, base);
  } catch (const std::system_error&) {
    lock.unlock();
    remove_left_over_homes(base);  // no thread to be had: the caller waits for it, then
  }
}

void finish_sweep_of_left_over_homes() {
  // A child a test forked has no sweep of its own: the thread is the parent's.
  if (!in_owning_process())
    return;
  const std::lock_guard lock(g_sweep_lock);
  if (g_sweep.joinable())
    g_sweep.join();
}

}  // namespace testrun

#include "tests/home_owner_mark.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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
  for (const std::string& name : dead) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(base) / name, ignored);
  }
}

}  // namespace testrun

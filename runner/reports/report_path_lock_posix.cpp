#include "runner/reports/report_path_lock.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runner/core/io_error.hpp"
#include "runner/core/open_flags.hpp"
#include "runner/core/quoted_text.hpp"
#include "runner/options/test_shard.hpp"
#include "runner/reports/report_path_posix.hpp"

namespace testrun {
namespace {

// FNV-1a: the name only has to be told apart within its directory.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

// The hold is a name in the abstract socket namespace made of the file's identity: the
// system frees it when the last descriptor of the socket closes, so a run that is killed
// leaves nothing behind, and a live run's hold is never taken over.
ReportPathLock ReportPathLock::take(const struct stat& file, std::string_view name,
                                    const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The leading zero byte of sun_path puts the name in the abstract namespace.
  const int length = std::snprintf(
      address.sun_path + 1, sizeof address.sun_path - 1, "testrun-report-%llx-%llx-%llx",
      static_cast<unsigned long long>(file.st_dev), static_cast<unsigned long long>(file.st_ino),
      static_cast<unsigned long long>(name_hash(name)));
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                           static_cast<std::size_t>(length));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw io_error_from_errno(errno, path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE) {
      throw IoError("another run that is still going on writes this file (`" +
                    std::string(SHARD_PLACEHOLDER) + "` in the path gives each shard its own) at " +
                    quoted_text(path));
    }
    throw io_error_from_errno(error, path);
  }
  return ReportPathLock(fd);
}

ReportPathLock ReportPathLock::for_entry(int dir_fd, std::string_view name,
                                         const std::string& path) {
  struct stat dir;
  if (::fstat(dir_fd, &dir) != 0)
    throw io_error_from_errno(errno, path);
  return take(dir, name, path);
}

ReportPathLock ReportPathLock::for_file(const std::string& path) {
  const ReportTarget target = resolve_report_target(path);
  // Devices and pipes are shared on purpose (/dev/null, a reader's FIFO): only files are
  // held. A procfs link is opened as the system opens it; anything else where the walk
  // found it. Nothing else is opened here, so that a FIFO's reader sees one writer.
  const int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | PRIVATE_FILE_FLAGS;
  const int fd = target.dir_fd < 0 ? open_at_retrying(AT_FDCWD, path.c_str(), flags, 0644)
                                   : open_at_retrying(target.dir_fd, target.name.c_str(),
                                                      flags | O_NOFOLLOW, 0644);
  const int open_error = errno;
  struct stat file;
  const bool known = fd >= 0 && ::fstat(fd, &file) == 0;
  const int stat_error = errno;
  if (fd >= 0)
    ::close(fd);
  try {
    if (fd < 0)
      throw io_error_from_errno(open_error, path);
    if (!known)
      throw io_error_from_errno(stat_error, path);
    if (!S_ISREG(file.st_mode))
      return target.dir_fd >= 0 ? (::close(target.dir_fd), ReportPathLock()) : ReportPathLock();
    if (target.dir_fd < 0)
      return take(file, "", path);  // the file behind one of this process's descriptors
    // Held as report files are, by the entry: a log and a report file on one path are
    // one file.
    ReportPathLock lock = for_entry(target.dir_fd, target.name, path);
    ::close(target.dir_fd);
    return lock;
  } catch (const IoError&) {
    if (target.dir_fd >= 0)
      ::close(target.dir_fd);
    throw;
  }
}

ReportPathLock::ReportPathLock(ReportPathLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ReportPathLock& ReportPathLock::operator=(ReportPathLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReportPathLock::~ReportPathLock() {
  if (fd_ >= 0)
    ::close(fd_);
}

}  // namespace testrun

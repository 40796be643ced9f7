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
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) {
    if (errno != ENOENT)
      throw io_error_from_errno(errno, path);
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | PRIVATE_FILE_FLAGS,
                  0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
      throw io_error_from_errno(errno, path);
    const int status = ::fstat(fd, &file);
    const int error = errno;
    ::close(fd);
    if (status != 0)
      throw io_error_from_errno(error, path);
  }
  // Devices and pipes are shared on purpose (/dev/null, a reader's FIFO): only files are
  // held, and nothing else is opened here, so that a FIFO's reader sees one writer.
  if (!S_ISREG(file.st_mode))
    return ReportPathLock();
  return take(file, "", path);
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

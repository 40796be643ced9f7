#include "runner/reports/pending_report_file.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "runner/core/io_error.hpp"
#include "runner/core/quoted_text.hpp"
#include "runner/reports/report_path_lock.hpp"
#include "runner/reports/report_path_posix.hpp"

namespace testrun {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;

std::string temp_name_for(std::string_view name, int attempt) {
  return "." + std::string(name) + "." + std::to_string(::getpid()) + "." +
         std::to_string(attempt) + ".tmp";
}

int connect_socket(const std::string& at, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (at.size() >= sizeof address.sun_path)
    throw io_error_from_errno(ENAMETOOLONG, path);
  std::memcpy(address.sun_path, at.c_str(), at.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw io_error_from_errno(errno, path);
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    throw io_error_from_errno(error, path);
  }
  return fd;
}

// One of this process's own descriptors is shared, not opened anew: a report behind
// /dev/stdout then goes on where the console report is, even in a regular file, and a
// socket there works too.
int share_descriptor(int descriptor, const std::string& path) {
  const int status = ::fcntl(descriptor, F_GETFL);
  if (status < 0)
    throw io_error_from_errno(errno, path);
  if ((status & O_ACCMODE) == O_RDONLY)
    throw io_error_from_errno(EBADF, path);
  const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    throw io_error_from_errno(errno, path);
  return fd;
}

// A device, FIFO or socket is written where it is. Appending leaves what others wrote
// there in place. A FIFO without a reader cannot be opened for writing without waiting; a
// reader started beside the run gets a moment to come, then the path is an error like any
// other that cannot be written.
int open_in_place(const ReportTarget& target, const std::string& path) {
  if (target.descriptor >= 0)
    return share_descriptor(target.descriptor, path);
  // Where the walk found it, never through a link put there since; a procfs link as the
  // system opens it.
  const int at_dir = target.dir_fd < 0 ? AT_FDCWD : target.dir_fd;
  const char* at = target.dir_fd < 0 ? path.c_str() : target.name.c_str();
  const int no_link = target.dir_fd < 0 ? 0 : O_NOFOLLOW;
  struct stat node;
  const bool known = ::fstatat(at_dir, at, &node, target.dir_fd < 0 ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
  if (known && S_ISSOCK(node.st_mode))
    return connect_socket(target.walked, path);
  const bool fifo = known && S_ISFIFO(node.st_mode);
  constexpr auto READER_WAIT = std::chrono::seconds(5);
  constexpr auto READER_POLL = std::chrono::milliseconds(10);
  const auto deadline = std::chrono::steady_clock::now() + READER_WAIT;
  const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd;
  while ((fd = open_at_retrying(at_dir, at, flags | no_link)) < 0 && errno == ENXIO && fifo &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(READER_POLL);
  }
  if (fd < 0)
    throw io_error_from_errno(errno, path);
  // Opened without waiting; written with it, so that a slow reader slows the writer.
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    throw io_error_from_errno(error, path);
  }
  return fd;
}

}  // namespace

struct PendingReportFile::Native {
  std::string name;  // the last component, the name within the directory
  int dir_fd = -1;   // -1 when written in place
  int fd = -1;
  std::string temp_name;     // empty while the file has no name
  pid_t owner = ::getpid();  // only the creating process removes a temporary name
  ReportPathLock lock;       // held while the file is written: no other run writes it too

  // An unnamed file is linked under a temporary name first: a link cannot replace a
  // file, a rename can.
  std::string link_temporary_name(const std::string& path) const {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
      std::string candidate = temp_name_for(name, attempt);
      if (::linkat(AT_FDCWD, self.c_str(), dir_fd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return candidate;
      // Without /proc, the descriptor itself can be linked by a privileged process.
      if (errno == ENOENT && ::linkat(fd, "", dir_fd, candidate.c_str(), AT_EMPTY_PATH) == 0)
        return candidate;
      if (errno != EEXIST)
        throw io_error_from_errno(errno, path);
    }
    throw io_error_from_errno(EEXIST, path);
  }
};

std::unique_ptr<PendingReportFile> PendingReportFile::create(std::string path) {
  auto native = std::make_unique<Native>();
  const std::size_t slash = path.rfind('/');
  const std::string given_name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (given_name.empty() || given_name == "." || given_name == "..")
    throw io_error_from_errno(EISDIR, path);

  const ReportTarget target = resolve_report_target(path);
  if (target.in_place) {
    try {
      native->fd = open_in_place(target, path);
    } catch (const IoError&) {
      if (target.dir_fd >= 0)
        ::close(target.dir_fd);
      throw;
    }
    if (target.dir_fd >= 0)
      ::close(target.dir_fd);
    return std::unique_ptr<PendingReportFile>(
        new PendingReportFile(std::move(path), std::move(native)));
  }

  native->name = target.name;
  native->dir_fd = target.dir_fd;
  try {
    native->lock = ReportPathLock::for_entry(native->dir_fd, native->name, path);
  } catch (const IoError&) {
    ::close(native->dir_fd);
    throw;
  }

  int fd = open_at_retrying(native->dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a hidden name, exclusive so that no other file is taken over.
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS && fd < 0; ++attempt) {
      native->temp_name = temp_name_for(native->name, attempt);
      fd = open_at_retrying(native->dir_fd, native->temp_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST)
        break;
    }
    if (fd < 0)
      native->temp_name.clear();
  }
  if (fd < 0) {
    const int error = errno;
    ::close(native->dir_fd);
    throw io_error_from_errno(error, path);
  }
  native->fd = fd;
  return std::unique_ptr<PendingReportFile>(
      new PendingReportFile(std::move(path), std::move(native)));
}

PendingReportFile::PendingReportFile(std::string path, std::unique_ptr<Native> native)
    : path_(std::move(path)), native_(std::move(native)) {}

PendingReportFile::~PendingReportFile() {
  ::close(native_->fd);
  if (native_->dir_fd < 0)
    return;
  if (!committed_ && !native_->temp_name.empty() && ::getpid() == native_->owner)
    ::unlinkat(native_->dir_fd, native_->temp_name.c_str(), 0);
  ::close(native_->dir_fd);
}

int PendingReportFile::descriptor() const {
  return native_->fd;
}

void PendingReportFile::commit() {
  write_buffer();
  if (native_->dir_fd < 0) {
    committed_ = true;
    return;
  }
  // What the name held at the start was checked then; a node put there since is left
  // alone as well.
  struct stat node;
  if (::fstatat(native_->dir_fd, native_->name.c_str(), &node, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(node.st_mode)) {
    throw io_error_from_errno(S_ISDIR(node.st_mode) ? EISDIR : EEXIST, path_);
  }
  if (native_->temp_name.empty())
    native_->temp_name = native_->link_temporary_name(path_);
  if (::renameat(native_->dir_fd, native_->temp_name.c_str(), native_->dir_fd,
                 native_->name.c_str()) != 0)
    throw io_error_from_errno(errno, path_);
  committed_ = true;
}

}  // namespace testrun

#include "runner/reports/report_file.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "runner/core/io_error.hpp"
#include "runner/core/quoted_text.hpp"
#include "runner/reports/report_path_lock.hpp"

namespace testrun {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;
// The system's own limit on links followed in one lookup.
constexpr int LINK_HOPS = 40;
// procfs's magic number: its links (/dev/stdout leads to /proc/self/fd/1) name an open
// file, not a path that could be replaced.
constexpr long PROC_FILE_SYSTEM = 0x9fa0;

int open_retrying(int dir_fd, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string temp_name_for(std::string_view name, int attempt) {
  return "." + std::string(name) + "." + std::to_string(::getpid()) + "." +
         std::to_string(attempt) + ".tmp";
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What the path names once its links are followed.
struct Target {
  std::string path;       // the node itself, or the path as given for a link of procfs
  bool in_place = false;  // write into the node as it is; otherwise replace or create it
  int descriptor = -1;    // this process's descriptor the path leads to (/dev/stdout)
};

// N when the link is /proc/PID/fd/N (reached as /proc/self/fd/N, /dev/fd/N, ...) with this
// process's id, else -1.
int own_descriptor(const std::string& link) {
  char* real = ::realpath(directory_of(link).c_str(), nullptr);
  if (real == nullptr)
    return -1;
  const std::string dir = real;
  std::free(real);
  const std::string own = "/proc/" + std::to_string(::getpid());
  const bool ours = dir == own + "/fd" || (dir.starts_with(own + "/task/") && dir.ends_with("/fd"));
  const std::string_view number = std::string_view(link).substr(link.rfind('/') + 1);
  if (!ours || number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string_view::npos) {
    return -1;
  }
  int descriptor = 0;
  for (const char digit : number)
    descriptor = descriptor * 10 + (digit - '0');
  return descriptor;
}

std::string read_link(const std::string& link, const std::string& path) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0)
      throw io_error_from_errno(errno, path);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

bool on_procfs(const std::string& path) {
  struct statfs system;
  return ::statfs(directory_of(path).c_str(), &system) == 0 && system.f_type == PROC_FILE_SYSTEM;
}

// A link is followed only where the system itself would follow it for another user: in a
// sticky world-writable directory (/tmp) only a link owned by this user or by the
// directory's owner. Resolving links here bypasses the system's own guard, so without
// this a link another user planted there would have a privileged run overwrite the file
// it names.
void check_link_may_be_followed(const std::string& link, const struct stat& node,
                                const std::string& path) {
  struct stat dir;
  if (::stat(directory_of(link).c_str(), &dir) != 0)
    throw io_error_from_errno(errno, path);
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (!shared || node.st_uid == ::geteuid() || node.st_uid == dir.st_uid)
    return;
  throw IoError("the symbolic link " + quoted_text(link) +
                " lies in a sticky world-writable directory and belongs neither to this user "
                "nor to the directory's owner, so it is not followed: " +
                render_os_error(EACCES) + " at " + quoted_text(path));
}

// Follows the path's links one by one, so that a link whose target is missing still
// names the file to create. Only a regular file or nothing is ever replaced; a directory
// can hold no report.
Target resolve(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= LINK_HOPS; ++hop) {
    struct stat node;
    if (::lstat(current.c_str(), &node) != 0) {
      if (errno == ENOENT)
        return {current, false};  // a missing directory fails when it is opened
      throw io_error_from_errno(errno, path);
    }
    if (S_ISDIR(node.st_mode))
      throw io_error_from_errno(EISDIR, path);
    if (!S_ISLNK(node.st_mode))
      return {current, !S_ISREG(node.st_mode)};
    if (on_procfs(current))
      return {path, true, own_descriptor(current)};
    check_link_may_be_followed(current, node, path);
    const std::string target = read_link(current, path);
    current = target.starts_with('/') ? target : directory_of(current) + "/" + target;
  }
  throw io_error_from_errno(ELOOP, path);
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
int open_in_place(const Target& target, const std::string& path) {
  if (target.descriptor >= 0)
    return share_descriptor(target.descriptor, path);
  const std::string& at = target.path;
  struct stat node;
  const bool known = ::stat(at.c_str(), &node) == 0;
  if (known && S_ISSOCK(node.st_mode))
    return connect_socket(at, path);
  const bool fifo = known && S_ISFIFO(node.st_mode);
  constexpr auto READER_WAIT = std::chrono::seconds(5);
  constexpr auto READER_POLL = std::chrono::milliseconds(10);
  const auto deadline = std::chrono::steady_clock::now() + READER_WAIT;
  const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd;
  while ((fd = open_retrying(AT_FDCWD, at.c_str(), flags)) < 0 && errno == ENXIO && fifo &&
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

struct ReportFile::Native {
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

std::unique_ptr<ReportFile> ReportFile::create(std::string path) {
  auto native = std::make_unique<Native>();
  const std::size_t slash = path.rfind('/');
  const std::string given_name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (given_name.empty() || given_name == "." || given_name == "..")
    throw io_error_from_errno(EISDIR, path);

  const Target target = resolve(path);
  if (target.in_place) {
    native->fd = open_in_place(target, path);
    return std::unique_ptr<ReportFile>(new ReportFile(std::move(path), std::move(native)));
  }

  const std::size_t target_slash = target.path.rfind('/');
  native->name =
      target_slash == std::string::npos ? target.path : target.path.substr(target_slash + 1);
  if (native->name.empty() || native->name == "." || native->name == "..")
    throw io_error_from_errno(EISDIR, path);  // a link to "dir/" that does not exist yet
  native->dir_fd =
      open_retrying(AT_FDCWD, directory_of(target.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (native->dir_fd < 0)
    throw io_error_from_errno(errno, path);
  try {
    native->lock = ReportPathLock::for_entry(native->dir_fd, native->name, path);
  } catch (const IoError&) {
    ::close(native->dir_fd);
    throw;
  }

  int fd = open_retrying(native->dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a hidden name, exclusive so that no other file is taken over.
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS && fd < 0; ++attempt) {
      native->temp_name = temp_name_for(native->name, attempt);
      fd = open_retrying(native->dir_fd, native->temp_name.c_str(),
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
  return std::unique_ptr<ReportFile>(new ReportFile(std::move(path), std::move(native)));
}

ReportFile::ReportFile(std::string path, std::unique_ptr<Native> native)
    : path_(std::move(path)), native_(std::move(native)) {}

ReportFile::~ReportFile() {
  ::close(native_->fd);
  if (native_->dir_fd < 0)
    return;
  if (!committed_ && !native_->temp_name.empty() && ::getpid() == native_->owner)
    ::unlinkat(native_->dir_fd, native_->temp_name.c_str(), 0);
  ::close(native_->dir_fd);
}

int ReportFile::descriptor() const {
  return native_->fd;
}

void ReportFile::commit() {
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

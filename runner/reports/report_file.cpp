/*
 * Collects a report in memory and writes it to a file that gets its final name only in commit().
 * create() opens the directory first and then the file inside it, and later steps reach the file's
 * names through that directory descriptor. write() fills buffer_, which write_buffer() empties
 * when the limit is reached, on flush() and at commit(). The destructor does not write the buffer,
 * so the last bytes depend on one of those calls.
 */
#include "runner/reports/report_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runner/core/console_write.hpp"
#include "runner/core/io_error.hpp"

namespace testrun {
namespace {

// Report lines are small; collecting them keeps a run of many tests from making a system
// call per line.
constexpr std::size_t BUFFER_LIMIT = 64 * 1024;
constexpr int TEMP_NAME_ATTEMPTS = 100;

// A signal that interrupts the open is no failure, so the call is repeated; other errors are left
// in errno for the caller.
int open_retrying(int dir_fd, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// For "out.xml", process 41 and attempt 0 this gives ".out.xml.41.0.tmp". The process id keeps
// concurrent runs apart, and the attempt number steps past names already taken.
std::string temp_name_for(std::string_view name, int attempt) {
  return "." + std::string(name) + "." + std::to_string(::getpid()) + "." +
         std::to_string(attempt) + ".tmp";
}

}  // namespace

std::unique_ptr<ReportFile> ReportFile::create(std::string path) {
  const std::size_t slash = path.rfind('/');
  // "r.xml" gives ".", "/r.xml" gives "/" and "a/r.xml" gives "a".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path such as "out/" or ".." ends in no file name that a rename could create.
  if (name.empty() || name == "." || name == "..")
    throw io_error_from_errno(EISDIR, path);

  // O_PATH is enough, because the descriptor only serves as the starting point for the openat,
  // linkat, renameat and unlinkat calls.
  const int dir_fd = open_retrying(AT_FDCWD, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0)
    throw io_error_from_errno(errno, path);

  int fd = open_retrying(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  std::string temp_name;
  // These errors can mean that O_TMPFILE is not supported here; others, such as a denied
  // permission, would meet a named file too and are thrown below.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a hidden name, exclusive so that no other file is taken over.
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS && fd < 0; ++attempt) {
      temp_name = temp_name_for(name, attempt);
      fd = open_retrying(dir_fd, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         0666);
      // Only a name already taken is worth another attempt.
      if (fd < 0 && errno != EEXIST)
        break;
    }
  }
  if (fd < 0) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(dir_fd);
    throw io_error_from_errno(error, path);
  }
  return std::unique_ptr<ReportFile>(
      new ReportFile(std::move(path), std::move(name), dir_fd, fd, std::move(temp_name)));
}

ReportFile::ReportFile(std::string path, std::string name, int dir_fd, int fd,
                       std::string temp_name)
    : path_(std::move(path)),
      name_(std::move(name)),
      dir_fd_(dir_fd),
      fd_(fd),
      temp_name_(std::move(temp_name)),
      owner_(::getpid()) {}

ReportFile::~ReportFile() {
  ::close(fd_);
  // A forked child that destroys its copy must not remove the file its parent is still writing.
  if (!committed_ && !temp_name_.empty() && ::getpid() == owner_)
    ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  ::close(dir_fd_);
}

void ReportFile::write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= BUFFER_LIMIT)
    write_buffer();
}

void ReportFile::flush() {
  write_buffer();
}

void ReportFile::write_buffer() {
  if (const int error = write_fd_all(fd_, buffer_); error != 0)
    throw io_error_from_errno(error, path_);
  buffer_.clear();
}

// An unnamed file is linked under a temporary name first: a link cannot replace a file,
// a rename can.
std::string ReportFile::link_temporary_name() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
    std::string candidate = temp_name_for(name_, attempt);
    // AT_SYMLINK_FOLLOW links the open file behind the /proc entry; without it linkat would try to
    // link the symbolic link itself.
    if (::linkat(AT_FDCWD, self.c_str(), dir_fd_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return candidate;
    // Without /proc, the descriptor itself can be linked by a privileged process.
    if (errno == ENOENT &&
        ::linkat(fd_, "", dir_fd_, candidate.c_str(), AT_EMPTY_PATH) == 0)
      return candidate;
    if (errno != EEXIST)
      throw io_error_from_errno(errno, path_);
  }
  throw io_error_from_errno(EEXIST, path_);
}

void ReportFile::commit() {
  write_buffer();
  // The name is stored before the rename, so that the destructor can remove it if the rename
  // fails.
  if (temp_name_.empty())
    temp_name_ = link_temporary_name();
  if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) != 0) {
    const int error = errno;
    throw io_error_from_errno(error, path_);
  }
  committed_ = true;
}

}  // namespace testrun

#include "runner/reports/report_file.hpp"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runner/core/io_error.hpp"

namespace testrun {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;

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

}  // namespace

struct ReportFile::Native {
  std::string name;  // the last component, the name within the directory
  int dir_fd = -1;
  int fd = -1;
  std::string temp_name;  // empty while the file has no name
  pid_t owner = ::getpid();  // only the creating process removes a temporary name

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
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  native->name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (native->name.empty() || native->name == "." || native->name == "..")
    throw io_error_from_errno(EISDIR, path);

  native->dir_fd = open_retrying(AT_FDCWD, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (native->dir_fd < 0)
    throw io_error_from_errno(errno, path);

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
  if (!committed_ && !native_->temp_name.empty() && ::getpid() == native_->owner)
    ::unlinkat(native_->dir_fd, native_->temp_name.c_str(), 0);
  ::close(native_->dir_fd);
}

int ReportFile::descriptor() const {
  return native_->fd;
}

void ReportFile::commit() {
  write_buffer();
  if (native_->temp_name.empty())
    native_->temp_name = native_->link_temporary_name(path_);
  if (::renameat(native_->dir_fd, native_->temp_name.c_str(), native_->dir_fd,
                 native_->name.c_str()) != 0)
    throw io_error_from_errno(errno, path_);
  committed_ = true;
}

}  // namespace testrun

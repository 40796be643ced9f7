#include "runner/reports/pending_report_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <utility>

#include "runner/core/io_error.hpp"

namespace testrun {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;

int error_number_of(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    default:
      return EIO;
  }
}

}  // namespace

// Windows has no unnamed files: the bytes go to a hidden temporary name beside the
// target, which a process that dies without running its destructors leaves behind.
struct PendingReportFile::Native {
  std::string temp_path;
  int fd = -1;
};

std::unique_ptr<PendingReportFile> PendingReportFile::create(std::string path) {
  auto native = std::make_unique<Native>();
  const std::size_t slash = path.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    throw io_error_from_errno(EISDIR, path);
  // A directory can hold no report: known now rather than when the run has finished.
  // Links and devices are left to the system's rename and open, as they always were.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw io_error_from_errno(EISDIR, path);
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS && native->fd < 0; ++attempt) {
    native->temp_path = dir + "." + name + "." + std::to_string(::_getpid()) + "." +
                        std::to_string(attempt) + ".tmp";
    native->fd =
        ::_open(native->temp_path.c_str(),
                _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (native->fd < 0 && errno != EEXIST)
      break;
  }
  if (native->fd < 0)
    throw io_error_from_errno(errno, path);
  return std::unique_ptr<PendingReportFile>(
      new PendingReportFile(std::move(path), std::move(native)));
}

PendingReportFile::PendingReportFile(std::string path, std::unique_ptr<Native> native)
    : path_(std::move(path)), native_(std::move(native)) {}

PendingReportFile::~PendingReportFile() {
  if (native_->fd >= 0)
    ::_close(native_->fd);
  if (!committed_)
    ::_unlink(native_->temp_path.c_str());
}

int PendingReportFile::descriptor() const {
  return native_->fd;
}

void PendingReportFile::commit() {
  write_buffer();
  ::_close(native_->fd);
  native_->fd = -1;
  if (!::MoveFileExA(native_->temp_path.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING))
    throw io_error_from_errno(error_number_of(::GetLastError()), path_);
  committed_ = true;
}

}  // namespace testrun

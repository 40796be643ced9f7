/*
 * Creates the file named by a setting if needed and stamps it with the current time, reporting a
 * failure of either step as a setting error.
 */
#include "runner/execution/shard_status_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testrun {

std::optional<SettingError> touch_shard_status_file(const SettingsSnapshot& settings) {
  if (!settings.shard_status_file) {
    return std::nullopt;
  }
  const std::string& path = *settings.shard_status_file;
  // Nothing is truncated: an existing file keeps its contents.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || ::futimens(fd, nullptr) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    if (fd >= 0) {
      ::close(fd);
    }
    std::string message(SHARD_STATUS_FILE_SETTING);
    message += " is `" + path + "`, which cannot be touched: " + std::strerror(error);
    return SettingError(message);
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace testrun

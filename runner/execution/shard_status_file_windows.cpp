/*
 * Does the touch through the C runtime's descriptor calls: open or create the file, set its times
 * to now, and report a failure of either step as a setting error.
 */
#include "runner/execution/shard_status_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testrun {

std::optional<SettingError> touch_shard_status_file(const SettingsSnapshot& settings) {
  if (!settings.shard_status_file) {
    return std::nullopt;
  }
  const std::string& path = *settings.shard_status_file;
  const int fd =
      ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_NOINHERIT | _O_BINARY, _S_IREAD | _S_IWRITE);
  // A null time argument means the current time; opening an existing file would not update it.
  if (fd < 0 || ::_futime(fd, nullptr) != 0) {
    // Saved before _close can change errno.
    const int error = errno;
    if (fd >= 0) {
      ::_close(fd);
    }
    std::string message(SHARD_STATUS_FILE_SETTING);
    message += " is `" + path + "`, which cannot be touched: " + std::strerror(error);
    return SettingError(message);
  }
  ::_close(fd);
  return std::nullopt;
}

}  // namespace testrun

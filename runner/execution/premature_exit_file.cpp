/*
 * Creates and deletes a marker file around a run; only creation reports failure.
 */
#include "runner/execution/premature_exit_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace testrun {

std::optional<SettingError> create_premature_exit_file(const std::optional<std::string>& path) {
  if (!path)
    return std::nullopt;
  // Append mode creates a missing file, where "wb" would also truncate an existing one.
  std::FILE* file = std::fopen(path->c_str(), "ab");
  if (file == nullptr) {
    // Saved first, since building the message may allocate and overwrite errno.
    const int error = errno;
    std::string message(PREMATURE_EXIT_FILE_SETTING);
    message += " is `" + *path + "`, which cannot be created: " + std::strerror(error);
    return SettingError(message);
  }
  std::fclose(file);
  return std::nullopt;
}

void remove_premature_exit_file(const std::optional<std::string>& path) {
  if (path)
    (void)std::remove(path->c_str());
}

}  // namespace testrun

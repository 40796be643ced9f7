/*
 * Finds the running program's file through the /proc link.
 */
#include "tests/own_executable.hpp"

#include <unistd.h>

#include <string>

namespace testrun {

std::optional<std::filesystem::path> own_executable() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink truncates silently, so a result that fills all 4096 bytes may be cut short and counts
  // as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
    return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return std::filesystem::path(buffer);
}

std::string_view executable_suffix() {
  return "";
}

}  // namespace testrun

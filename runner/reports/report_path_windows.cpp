#include "runner/reports/report_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "runner/core/io_error.hpp"
#include "runner/core/open_flags.hpp"

namespace testrun {

int open_log_path(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | PRIVATE_FILE_FLAGS, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    throw io_error_from_errno(errno, path);
  return fd;
}

// Names are compared as the system does: whole and without regard to case.
std::optional<std::string> report_file_identity(const std::string& path) {
  try {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::weakly_canonical(path, error);
    if (error)
      return std::nullopt;
    std::wstring name = whole.wstring();
    for (wchar_t& c : name)
      c = static_cast<wchar_t>(std::towlower(c));
    std::string bytes;
    for (const wchar_t c : name) {
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((static_cast<unsigned long>(c) >> shift) & 0xff));
    }
    return bytes;
  } catch (...) {
    return std::nullopt;  // a name the system cannot convert: opening it says why
  }
}

}  // namespace testrun

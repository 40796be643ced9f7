#include <windows.h>

#include <filesystem>

#include "tests/temp_home.hpp"

namespace testrun {

std::string system_temp_dir() {
  // The system's temporary-path query: TMP, TEMP, USERPROFILE or the Windows folder,
  // the first that is set, ending in a backslash.
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH)
    return ".";
  return std::filesystem::path(std::wstring(buffer, n)).string();
}

}  // namespace testrun

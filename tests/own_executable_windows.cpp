/*
 * Asks Windows for the file of the running module.
 */
#include "tests/own_executable.hpp"

#include <windows.h>

#include <string>

namespace testrun {

std::optional<std::filesystem::path> own_executable() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A path that does not fit returns the buffer size, so only a smaller count is whole.
  if (n == 0 || n >= buffer.size())
    return std::nullopt;
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

std::string_view executable_suffix() {
  return ".exe";
}

}  // namespace testrun

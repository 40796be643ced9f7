#include "runner/supervision/stderr_is_stdout.hpp"

#include <windows.h>

namespace testrun {

// A file is known by its volume and index; a pipe or console only by its handle.
bool stderr_is_stdout() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (out == err)
    return out != INVALID_HANDLE_VALUE && out != nullptr;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return GetFileType(out) == FILE_TYPE_DISK && GetFileInformationByHandle(out, &a) != 0 &&
         GetFileInformationByHandle(err, &b) != 0 &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace testrun

#include "vesk/process_exists.hpp"

#include <windows.h>

namespace vesk {

bool process_exists(long long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr)
    return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to open
  // An ended process can still be opened while someone holds a handle to it.
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace vesk

#include "runner/execution/process_end_calls.hpp"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace testrun {
namespace {

ExitHandler g_handler = nullptr;
// The status of the exit() call that ends the process: handlers registered with atexit
// are not told it, so the call itself is bound to __wrap_exit at link time (see
// runner/CMakeLists.txt), which notes it first.
std::atomic<bool> g_exit_status_known{false};
std::atomic<int> g_exit_status{0};

void at_exit_call() {
  g_handler(g_exit_status_known.load() ? std::optional<int>(g_exit_status.load()) : std::nullopt);
}

}  // namespace

int make_private_dir(const std::string& path) {
  // A new directory under the user's temporary directory inherits that directory's
  // access list, which is the user's own.
  if (CreateDirectoryW(std::filesystem::path(path).c_str(), nullptr))
    return 0;
  switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

void kill_group(pid_t group) {
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(group))) {
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
}

void block_forever() {
  for (;;)
    Sleep(INFINITE);
}

void call_at_exit(ExitHandler handler) {
  g_handler = handler;
  std::atexit(at_exit_call);
}

}  // namespace testrun

extern "C" {

[[noreturn]] void __real_exit(int status);

[[noreturn]] void __wrap_exit(int status) {
  testrun::g_exit_status.store(status);
  testrun::g_exit_status_known.store(true);
  __real_exit(status);
}

}  // extern "C"

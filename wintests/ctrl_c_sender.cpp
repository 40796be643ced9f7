// Starts a program on a console of its own and, once the program says it is ready (it
// sets the named event given), sends Ctrl-C to every process on that console, as a user's
// key press would. Ends with the program's exit code.
//
// ctrl_c_sender EVENT_NAME PROGRAM [ARGS...]
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The sender stays up through its own Ctrl-C; a handler, unlike ignoring the event, is
// not passed on to the program.
BOOL WINAPI keep_going(DWORD) {
  return TRUE;
}

std::wstring quoted(const wchar_t* arg) {
  std::wstring out = L"\"";
  for (const wchar_t* p = arg; *p != 0; ++p) {
    if (*p == L'"')
      out += L'\\';
    out += *p;
  }
  return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: ctrl_c_sender EVENT_NAME PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // A console of its own, whatever the sender was started with.
  FreeConsole();
  if (AllocConsole() == 0) {
    std::fprintf(stderr, "AllocConsole failed: %lu\n", GetLastError());
    return 2;
  }
  SetConsoleCtrlHandler(keep_going, TRUE);
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, argv[1]);
  std::wstring command_line;
  for (int i = 2; i < argc; ++i)
    command_line += (i > 2 ? L" " : L"") + quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(argv[2], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &info) == 0) {
    std::fprintf(stderr, "CreateProcessW failed: %lu\n", GetLastError());
    return 2;
  }
  const HANDLE waited[2] = {ready, info.hProcess};
  if (WaitForMultipleObjects(2, waited, FALSE, 60'000) == WAIT_OBJECT_0) {
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0)
      std::fprintf(stderr, "GenerateConsoleCtrlEvent failed: %lu\n", GetLastError());
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  return static_cast<int>(code);
}

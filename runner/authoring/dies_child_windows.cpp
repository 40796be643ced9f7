#include "runner/authoring/dies_child.hpp"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/inherited_handles_windows.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/supervision/process_status.hpp"

namespace testrun::detail {
namespace {

// Environment names are matched without regard to case on Windows.
bool dropped(std::wstring_view entry) {
  for (const std::string_view name : DIES_CHILD_DROPPED_SETTINGS) {
    if (entry.size() <= name.size() || entry[name.size()] != L'=')
      continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      const wchar_t c = entry[i];
      const wchar_t upper = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
      same = upper == static_cast<wchar_t>(name[i]);
    }
    if (same)
      return true;
  }
  return false;
}

std::wstring widened(std::string_view text) {
  std::wstring out;
  for (const char c : text)
    out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

// The environment block of the child: this process's, less the dropped settings, plus
// the child's own.
std::vector<wchar_t> child_environment(const std::wstring& statement) {
  std::vector<wchar_t> block;
  wchar_t* const strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != 0;) {
    const std::wstring_view text(entry);
    if (!dropped(text))
      block.insert(block.end(), text.begin(), text.end() + 1);
    entry += text.size() + 1;
  }
  if (strings != nullptr)
    FreeEnvironmentStringsW(strings);
  for (const std::wstring& own : {widened(NO_SUPERVISION_SETTING) + L"=1",
                                  widened(DIES_STATEMENT_SETTING) + L"=" + statement})
    block.insert(block.end(), own.c_str(), own.c_str() + own.size() + 1);
  block.push_back(0);
  return block;
}

// A command-line argument quoted as the C runtime splits them.
std::wstring quoted(std::wstring_view arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::wstring utf16(std::string_view text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string error_text(const char* what) {
  return std::string(what) + " failed with system error " + std::to_string(GetLastError());
}

// Reads the pipe to its end: once the child and everything it started are gone, nobody
// else holds its write end.
std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0)
    text.append(buffer, got);
  return text;
}

HANDLE handle_of(std::uintptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

// The child's end of the notes' pipe is named by its handle, which it inherited; nothing
// the statement starts inherits it in turn. The statement's standard error is not taken
// on this system (the parent hands none).
bool open_dies_channel(std::uintptr_t notes, std::uintptr_t) {
  if (notes == 0 || GetFileType(handle_of(notes)) != FILE_TYPE_PIPE)
    return false;
  (void)SetHandleInformation(handle_of(notes), HANDLE_FLAG_INHERIT, 0);
  return true;
}

int enter_dies_statement(std::uintptr_t) {
  return 0;
}

bool leave_dies_statement(int) {
  return true;  // no process here is a copy of another
}

bool write_dies_note(std::uintptr_t notes, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (WriteFile(handle_of(notes), text.data(), static_cast<DWORD>(text.size()), &written,
                  nullptr) == 0 ||
        written == 0)
      return false;
    text.remove_prefix(written);
  }
  return true;
}

// The statement runs in this program started again for the test alone, which tells how
// far it got through a pipe it inherits: unlike a file, nobody else can write into it.
// The child and whatever it starts run in a job that is ended once the child has ended.
DiesChildEnd run_dies_child(std::string_view test_name, std::size_t ordinal, bool with_stderr) {
  if (with_stderr)
    return {DiesChildEnd::Kind::Unavailable,
            "the statement's standard error is taken on POSIX systems only",
            {}};
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (CreatePipe(&read_end, &write_end, &inherit, 0) == 0)
    return {DiesChildEnd::Kind::Unavailable, error_text("CreatePipe"), {}};
  (void)SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  wchar_t program[32768];
  const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  if (length == 0 || length >= 32768) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return {DiesChildEnd::Kind::Unavailable, error_text("GetModuleFileNameW"), {}};
  }
  std::wstring command_line = quoted(program);
  for (const wchar_t* arg : {L"--exact", L"--include-ignored", L"--test-threads=1", L"--nocapture",
                             L"--color", L"never", L"--"})
    command_line += L" " + quoted(arg);
  command_line += L" " + quoted(utf16(test_name));
  const std::wstring statement = std::to_wstring(ordinal) + L":" +
                                 std::to_wstring(reinterpret_cast<std::uintptr_t>(write_end)) +
                                 L":0";
  std::vector<wchar_t> environment = child_environment(statement);

  // The child's output would bypass the test's capture: it goes nowhere.
  SECURITY_ATTRIBUTES inherit_null{sizeof inherit_null, nullptr, TRUE};
  const HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit_null, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = null;
  startup.hStdError = null;
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    (void)SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  // Only the pipe's end and the null device are handed on: another thread's death check
  // may hold an inheritable pipe end of its own at this moment.
  InheritedHandles handed_on(startup, {write_end, null});
  PROCESS_INFORMATION info{};
  const BOOL started =
      CreateProcessW(program, command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | handed_on.flags(),
                     environment.data(), nullptr, handed_on.startup(), &info);
  const std::string start_error = started == 0 ? error_text("CreateProcessW") : std::string();
  CloseHandle(write_end);
  if (null != INVALID_HANDLE_VALUE)
    CloseHandle(null);
  if (started == 0) {
    CloseHandle(read_end);
    if (job != nullptr)
      CloseHandle(job);
    return {DiesChildEnd::Kind::Unavailable, start_error, {}};
  }
  if (job != nullptr)
    (void)AssignProcessToJobObject(job, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  (void)GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  // Whatever the statement started and left behind goes with it.
  if (job != nullptr) {
    TerminateJobObject(job, 1);
    CloseHandle(job);
  }
  const std::string seen = read_all(read_end);
  CloseHandle(read_end);

  const int status = static_cast<int>(code);
  DiesChildFacts facts;
  facts.notes = seen;
  facts.how = "it " + ended_how(status);
  facts.exited_zero = exited_on_its_own(status) && exit_code_of(status) == 0;
  return judge_dies_child(facts);
}

}  // namespace testrun::detail

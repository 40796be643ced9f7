#include "tests/hook_run.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "runner/execution/process_end.hpp"
#include "tests/pipe_service.hpp"

namespace testrun {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }

  HANDLE get() const { return handle_; }
  void close() {
    if (handle_ != nullptr)
      CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

struct Pipe {
  Handle read_end;
  Handle write_end;
};

// The system's error as an error number where one fits, so that it renders as every other
// operating-system error of the checks does.
StepError windows_error(DWORD error, std::optional<std::string> path = std::nullopt) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return StepError::os(ENOENT, std::move(path));
    case ERROR_ACCESS_DENIED:
      return StepError::os(EACCES, std::move(path));
    case ERROR_BAD_EXE_FORMAT:
      return StepError::os(ENOEXEC, std::move(path));
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return StepError::os(ENOMEM, std::move(path));
    default:
      return StepError::described("the system reported error " + std::to_string(error), "other",
                                  std::move(path));
  }
}

// Only the child's end is inheritable, and only the process started with it inherits it
// (the handle list below).
std::optional<DWORD> open_pipe(Pipe& pipe, bool child_reads) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0))
    return GetLastError();
  pipe.read_end = Handle(read_end);
  pipe.write_end = Handle(write_end);
  SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
  return std::nullopt;
}

std::wstring widen(std::string_view text) {
  if (text.empty())
    return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it is
// empty or holds white space or a quote; backslashes doubled only before a quote.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty())
    line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The name of an environment entry; entries such as "=C:=C:\dir" have a name that starts
// with the equals sign.
std::wstring_view entry_name(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The suite's environment at this moment with the changes applied, as a block of
// NUL-terminated entries ending in an empty one. Names compare without regard to letter
// case, as Windows compares them; the last change of a name wins.
std::wstring child_environment_block(const std::vector<EnvChange>& changes) {
  std::vector<std::wstring> names;
  for (const EnvChange& change : changes)
    names.push_back(widen(change.name));
  const auto changed = [&](std::wstring_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::wstring& n) { return same_name(n, name); });
  };
  std::wstring block;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0';) {
      const std::wstring_view text(entry);
      if (!changed(entry_name(text))) {
        block += text;
        block += L'\0';
      }
      entry += text.size() + 1;
    }
    FreeEnvironmentStringsW(strings);
  }
  // Set names follow in the order of their last change.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < names.size() && !later; ++j)
      later = same_name(names[i], names[j]);
    if (!later && changes[i].value) {
      block += names[i] + L'=' + widen(*changes[i].value);
      block += L'\0';
    }
  }
  if (block.empty())
    block += L'\0';
  block += L'\0';
  return block;
}

void write_all_ignoring_errors(Handle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(handle.get(), bytes.data(), piece, &written, nullptr) || written == 0)
      return;
    bytes.remove_prefix(written);
  }
}

// Everything until end of input; empty when reading fails. A pipe whose writer closed
// ends with ERROR_BROKEN_PIPE, the normal end.
void read_all(Handle handle, std::string& into) {
  constexpr std::size_t PIECE = 64 * 1024;
  std::string bytes;
  while (true) {
    const std::size_t filled = bytes.size();
    bytes.resize(filled + PIECE);
    DWORD n = 0;
    const bool ok = ReadFile(handle.get(), bytes.data() + filled, PIECE, &n, nullptr);
    bytes.resize(filled + n);
    if (!ok) {
      if (GetLastError() == ERROR_BROKEN_PIPE)
        break;
      into.clear();
      return;
    }
    if (n == 0)
      break;
  }
  into = std::move(bytes);
}

struct Started {
  Handle process;
  DWORD id = 0;
  Handle job;  // null where the system refused one
};

// A job holding the program and everything it starts, so that what it leaves running can
// be ended with it (and goes when the suite does, as the job's last handle closes). A
// system that cannot nest jobs refuses: the program then runs without one.
Handle job_for(HANDLE process) {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr)
    return {};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits) ||
      !AssignProcessToJobObject(job.get(), process)) {
    return {};
  }
  return job;
}

// Starts the program with the three child ends as its standard handles.
std::optional<DWORD> start(const HookCommand& command, const Pipe& in, const Pipe& out,
                           const Pipe& err, Started& started) {
  std::wstring line;
  append_argument(line, widen(command.program));
  for (const std::string& argument : command.arguments)
    append_argument(line, widen(argument));
  std::wstring environment = child_environment_block(command.env_changes);

  HANDLE inherited[3] = {in.read_end.get(), out.write_end.get(), err.write_end.get()};
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_bytes(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size))
    return GetLastError();
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                inherited, sizeof inherited, nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[0];
  startup.StartupInfo.hStdOutput = inherited[1];
  startup.StartupInfo.hStdError = inherited[2];
  startup.lpAttributeList = listed ? attributes : nullptr;

  // The checked path starts as it is; only a runner prefix's program is a command name
  // that the system looks up.
  const std::wstring program = widen(command.program);
  PROCESS_INFORMATION info{};
  const BOOL created = CreateProcessW(
      command.search_path ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE,
      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED |
          (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
      environment.data(), nullptr, &startup.StartupInfo, &info);
  const DWORD error = created ? 0 : GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!created)
    return error;
  // Started suspended, so that it is in its job before it can start anything.
  started.process = Handle(info.hProcess);
  started.id = info.dwProcessId;
  started.job = job_for(info.hProcess);
  const bool resumed = ResumeThread(info.hThread) != static_cast<DWORD>(-1);
  const DWORD resume_error = resumed ? 0 : GetLastError();
  CloseHandle(info.hThread);
  if (!resumed) {
    TerminateProcess(info.hProcess, 1);
    return resume_error;
  }
  return std::nullopt;
}

}  // namespace

Expected<HookOutcome, StepError> run_hook_command(const HookCommand& command) {
  Pipe in, out, err;
  for (const auto& [pipe, child_reads] : {std::pair{&in, true}, {&out, false}, {&err, false}}) {
    if (auto error = open_pipe(*pipe, child_reads))
      return Unexpected(windows_error(*error));
  }
  Started child;
  if (const auto error = start(command, in, out, err, child))
    return Unexpected(windows_error(*error, command.program));
  const auto id = static_cast<pid_t>(child.id);
  register_process_group(id);
  in.read_end.close();
  out.write_end.close();
  err.write_end.close();

  PipeService<Handle, std::string> pipes(std::move(out.read_end), std::move(err.read_end),
                                         std::move(in.write_end), command.stdin_bytes, read_all,
                                         write_all_ignoring_errors);
  DWORD code = 0;
  std::optional<DWORD> wait_error;
  if (WaitForSingleObject(child.process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.process.get(), &code)) {
    wait_error = GetLastError();
  }
  if (child.job.get() != nullptr)
    TerminateJobObject(child.job.get(), 1);
  forget_process_group(id);
  pipes.join();
  if (const auto thread_error = pipes.thread_error())
    return Unexpected(StepError::os(*thread_error));
  if (wait_error)
    return Unexpected(windows_error(*wait_error, command.program));
  return HookOutcome::decode(ExitStatus::from_exit_code(code), std::move(pipes.out()),
                             std::move(pipes.err()));
}

}  // namespace testrun

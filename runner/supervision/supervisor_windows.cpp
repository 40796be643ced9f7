#include "runner/supervision/supervisor.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "runner/core/console_track.hpp"
#include "runner/core/console_write.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/inherited_handles_windows.hpp"
#include "runner/core/warnings_file.hpp"
#include "runner/execution/body_marks.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/supervision/board_reset.hpp"
#include "runner/supervision/plan_words.hpp"
#include "runner/supervision/started_test_process.hpp"
#include "runner/supervision/supervising_loop.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/supervisor_console_events.hpp"

namespace testrun {
namespace {

// Windows has no fork: the test process is this program started again, with the same
// arguments, standard streams and environment, plus an entry that names what it inherits:
// the board's mapping, the write end of the events pipe, and a mapping that holds its
// plan. Whatever it starts runs in a job of its own that ends with this process.

struct Mapping {
  HANDLE handle = nullptr;
  void* view = nullptr;
};

// A mapping of `size` bytes of the paging file, its handle inheritable.
Mapping make_mapping(std::size_t size) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const auto size64 = static_cast<std::uint64_t>(size);
  Mapping m;
  m.handle =
      CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE,
                         static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64), nullptr);
  if (m.handle == nullptr)
    return {};
  m.view = MapViewOfFile(m.handle, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (m.view == nullptr) {
    CloseHandle(m.handle);
    return {};
  }
  return m;
}

void drop_mapping(Mapping& m) {
  if (m.view != nullptr)
    UnmapViewOfFile(m.view);
  if (m.handle != nullptr)
    CloseHandle(m.handle);
  m = {};
}

std::string handle_text(HANDLE handle) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(handle));
}

HANDLE handle_of(const std::string& text) {
  return reinterpret_cast<HANDLE>(
      static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)));
}

// A started test process, as the supervisor holds it.
struct TestProcess {
  PROCESS_INFORMATION info{};
  HANDLE job = nullptr;
  int events_read = -1;
  std::chrono::system_clock::time_point started{};
};

// Each standard stream is handed on as it is; one this process cannot hand on (none, or
// not inheritable) the test process does without.
void pass_standard_streams(STARTUPINFOW& startup) {
  startup.dwFlags |= STARTF_USESTDHANDLES;
  HANDLE* fields[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    const HANDLE h = GetStdHandle(ids[i]);
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
      (void)SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    *fields[i] = h;
  }
}

// Starts a test process running `plan`; the system's error code when it cannot.
DWORD start_test_process(const Mapping& board, const RunPlan& plan,
                         const std::vector<TestDescriptor>& registered, bool continuation,
                         TestProcess& started) {
  std::vector<std::uint64_t> words = plan_words(plan, registered);
  words.push_back(continuation ? 1 : 0);
  Mapping plan_map = make_mapping(words.size() * sizeof(std::uint64_t));
  if (plan_map.view == nullptr)
    return GetLastError();
  std::memcpy(plan_map.view, words.data(), words.size() * sizeof(std::uint64_t));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // A large pipe: a test's failing output waits less for the supervisor to read it.
  if (CreatePipe(&read_end, &write_end, &inherit, 1024 * 1024) == 0) {
    const DWORD error = GetLastError();
    drop_mapping(plan_map);
    return error;
  }
  (void)SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const std::string entry = handle_text(board.handle) + ";" + handle_text(write_end) + ";" +
                            handle_text(plan_map.handle) + ";" + std::to_string(words.size());
  wchar_t program[32768];
  const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  std::wstring command_line = GetCommandLineW();
  DWORD error = 0;
  if (length == 0 || length >= 32768)
    error = GetLastError() != 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
  HANDLE job = error == 0 ? CreateJobObjectW(nullptr, nullptr) : nullptr;
  if (job != nullptr) {
    // Whatever the test process starts dies with it or with this process; a fault nobody
    // handles ends its process instead of opening a dialog.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    (void)SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  pass_standard_streams(startup);
  PROCESS_INFORMATION info{};
  std::fflush(nullptr);  // nothing buffered may be written twice
  started.started = std::chrono::system_clock::now();
  if (error == 0) {
    // The entry is in this process's environment only while the child is made.
    SetEnvironmentVariableA(TEST_PROCESS_ENTRY, entry.c_str());
    // Only the standard streams, the board, the pipe's end and the plan are handed on:
    // the report files and the log this process holds stay its own.
    InheritedHandles handed_on(startup, {startup.hStdInput, startup.hStdOutput, startup.hStdError,
                                         board.handle, write_end, plan_map.handle});
    if (CreateProcessW(program, command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | handed_on.flags(), nullptr, nullptr, handed_on.startup(),
                       &info) == 0)
      error = GetLastError();
    SetEnvironmentVariableA(TEST_PROCESS_ENTRY, nullptr);
  }
  CloseHandle(write_end);
  drop_mapping(plan_map);  // the child holds its own handle to it
  if (error != 0) {
    CloseHandle(read_end);
    if (job != nullptr)
      CloseHandle(job);
    return error;
  }
  // A job that cannot take the process (an older system that nests no jobs) leaves it
  // ending with this process by no job: it still is followed and killed by handle.
  if (job != nullptr && AssignProcessToJobObject(job, info.hProcess) == 0) {
    CloseHandle(job);
    job = nullptr;
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  info.hThread = nullptr;
  started.info = info;
  started.job = job;
  started.events_read =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
  return 0;
}

// The console's Ctrl-C and Ctrl-Break end the test process at once, with the status its
// supervisor takes for an interruption; ending by exit would run the exit guard, which
// would blame the test that runs.
BOOL WINAPI end_by_ctrl_c(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
    return FALSE;
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// The test process's side: the board, the pipe and the plan its supervisor handed it.
SupervisedStart join_supervisor(const std::string& entry,
                                const std::vector<TestDescriptor>& registered,
                                std::unique_ptr<ReportFiles>& files) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = entry.find(';', from)) != std::string::npos; from = at + 1)
    parts.push_back(entry.substr(from, at - from));
  parts.push_back(entry.substr(from));
  if (parts.size() != 4)
    return {};
  const HANDLE board_handle = handle_of(parts[0]);
  const HANDLE pipe = handle_of(parts[1]);
  const HANDLE plan_handle = handle_of(parts[2]);
  const std::size_t word_count = std::strtoull(parts[3].c_str(), nullptr, 10);
  // Nothing a test starts inherits them.
  for (const HANDLE h : {board_handle, pipe, plan_handle})
    (void)SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  void* plan_view = MapViewOfFile(plan_handle, FILE_MAP_READ, 0, 0, word_count * 8);
  CloseHandle(plan_handle);
  if (plan_view == nullptr || word_count == 0) {
    CloseHandle(board_handle);
    return {};
  }
  const auto* words = static_cast<const std::uint64_t*>(plan_view);
  std::optional<RunPlan> plan = plan_from_words(std::span(words, word_count - 1), registered);
  const bool continuation = words[word_count - 1] == 1;
  UnmapViewOfFile(plan_view);
  // The board holds a slot per run of the plan, which only the plan knows.
  void* board_view = plan ? MapViewOfFile(board_handle, FILE_MAP_ALL_ACCESS, 0, 0,
                                          SupervisionBoard::mapping_size(plan->board_slots()))
                          : nullptr;
  CloseHandle(board_handle);
  auto* board = static_cast<SupervisionBoard*>(board_view);
  if (board == nullptr || board->slots != plan->board_slots())
    return {};
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(pipe), _O_WRONLY | _O_BINARY);
  if (fd < 0)
    return {};
  (void)SetConsoleCtrlHandler(end_by_ctrl_c, TRUE);
  // Never destroyed: exit handlers may still report to it after static destructors ran.
  auto* link = new SupervisionLink(fd, *board, nullptr, /*supervisor=*/0);
  set_process_end_observer(link);
  set_body_marks(board->body_marks(), plan->board_slots());
  set_dying_note(&board->dying_body);
  // On a pipe the count of what went out must hold even when the process dies inside a
  // write.
  track_console(&board->console, GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE);
  files.reset();  // the supervisor's to write
  return {link, std::move(*plan), continuation};
}

}  // namespace

SupervisedStart start_supervised_run(const RunOptions& options,
                                     const std::vector<TestDescriptor>& registered,
                                     const RunPlan& plan, std::unique_ptr<ReportFiles>& files) {
  if (const std::optional<std::string>& entry = test_process_entry()) {
    SupervisedStart start = join_supervisor(*entry, registered, files);
    // Run unsupervised, this process would write a second report beside its
    // supervisor's; the supervisor reports the test process's end instead.
    if (start.link == nullptr) {
      (void)write_fd_all(STDERR_FILENO,
                         "error: the test process could not take over what its supervisor "
                         "handed it\n");
      std::_Exit(RUN_FAILED_EXIT_STATUS);
    }
    return start;
  }
  Mapping board_map = make_mapping(SupervisionBoard::mapping_size(plan.board_slots()));
  const DWORD mapping_error = board_map.view == nullptr ? GetLastError() : 0;
  // Caught before the test process starts, so that none that comes meanwhile ends this
  // process alone.
  catch_console_events();
  TestProcess child;
  SupervisionBoard* board = nullptr;
  DWORD error = mapping_error;
  if (error == 0) {
    board = new (board_map.view) SupervisionBoard;
    clear_board(*board, plan.board_slots());
    error = start_test_process(board_map, plan, registered, false, child);
  }
  if (error != 0) {
    // Said once: the run goes on, in this process, as a run without supervision does.
    const std::string warning = "warning: the test process could not be started (system error " +
                                std::to_string(error) +
                                "); the tests run unsupervised in this process";
    (void)write_fd_all(STDERR_FILENO, warning + "\n");
    copy_warning(options.warnings_file, warning);
    drop_mapping(board_map);
    release_console_events();
    return {};
  }
  // Never destroyed: it ends this process.
  auto* supervisor =
      new RunSupervisor(options, registered, plan, std::move(files), *board, nullptr, -1);
  for (;;) {
    std::optional<RunPlan> rest =
        supervisor->follow(static_cast<pid_t>(child.info.dwProcessId), child.events_read,
                           child.started, child.info.hProcess, child.job);
    CloseHandle(child.info.hProcess);
    if (child.job != nullptr)
      CloseHandle(child.job);
    child = {};
    clear_board(*board, plan.board_slots());
    if (start_test_process(board_map, *rest, registered, true, child) != 0)
      supervisor->cannot_go_on();
  }
}

}  // namespace testrun

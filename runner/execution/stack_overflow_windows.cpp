#include "runner/execution/stack_overflow.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

#include "runner/core/thread_id.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

// Room that stays usable after the guard page is hit, for the handler and its write.
constexpr ULONG GUARANTEED_STACK = 64 * 1024;

// The name as it was when the guard was set up; the handler must not allocate.
thread_local char t_name[256] = "";
thread_local bool t_guarded = false;

void append(char*& out, const char* end, const char* text) {
  while (*text != '\0' && out < end)
    *out++ = *text++;
}

// Runs first among the vectored handlers, on the faulting thread's guaranteed stack. After
// the report the process ends at once with the overflow's status, as it would die of the
// fault elsewhere: left unhandled, the exception would start the system's debugger or
// error reporting and keep the process waiting.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW || !t_guarded)
    return EXCEPTION_CONTINUE_SEARCH;
  char message[400];
  char* out = message;
  const char* end = message + sizeof message;
  append(out, end, "\nthread '");
  append(out, end, t_name[0] != '\0' ? t_name : "<unknown>");
  append(out, end, "' (");
  char tid[24];
  std::snprintf(tid, sizeof tid, "%ld", current_thread_id());
  append(out, end, tid);
  append(out, end, ") has overflowed its stack\n");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, static_cast<DWORD>(out - message), &written,
            nullptr);
  TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install_stack_overflow_handler() {
  static const PVOID handler = AddVectoredExceptionHandler(1, on_exception);
  (void)handler;
}

StackOverflowGuard::StackOverflowGuard() {
  const std::string name = current_thread_name();
  std::snprintf(t_name, sizeof t_name, "%s", name.c_str());
  ULONG size = GUARANTEED_STACK;
  t_guarded = SetThreadStackGuarantee(&size) != 0;
}

// The system keeps each thread's stack guarantee; there is no alternate stack to lend.
void* take_worker_alt_stack() {
  return nullptr;
}

void give_back_worker_alt_stack(void*) {}

StackOverflowGuard::StackOverflowGuard(const void*, void*, std::string_view name) {
  rename(name);
  ULONG size = GUARANTEED_STACK;
  t_guarded = SetThreadStackGuarantee(&size) != 0;
}

void StackOverflowGuard::rename(std::string_view name) {
  std::snprintf(t_name, sizeof t_name, "%.*s", static_cast<int>(name.size()), name.data());
}

StackOverflowGuard::~StackOverflowGuard() {
  t_guarded = false;
}

}  // namespace testrun

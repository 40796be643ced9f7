#include "runner/supervision/process_status.hpp"

#include <cstdint>
#include <cstdio>

namespace testrun {
namespace {

// The exception codes a test process commonly ends with, by the names the report gives
// them. abort and std::terminate end the test process with the fatal-exit code (see
// execution/death_signals_windows.cpp), which a test's exit() would not give by chance.
struct NamedCode {
  std::uint32_t code;
  const char* name;
};
constexpr NamedCode NAMED_CODES[] = {
    {0xC0000005u, "access violation"},
    {0xC000001Du, "illegal instruction"},
    {0xC0000094u, "integer division by zero"},
    {0xC0000095u, "integer overflow"},
    {0xC00000FDu, "stack overflow"},
    {0xC0000409u, "stack buffer overrun"},
    {0xC0000096u, "privileged instruction"},
    {0xC0000006u, "in-page error"},
    {0xC000008Cu, "array bounds exceeded"},
    {0xC000008Eu, "floating-point division by zero"},
    {0xC0000090u, "floating-point invalid operation"},
    {0xC0000374u, "heap corruption"},
    {0xC0000135u, "a DLL was not found"},
    {0xC0000139u, "an entry point was not found"},
    {0xC000013Au, "Ctrl-C exit"},
    {0x80000003u, "breakpoint"},
    {0x40000015u, "abort"},
};

// Codes with both severity bits set are errors raised as exceptions; 0x40000015 is the
// one informational code this frame ends a process with.
bool is_exception_code(std::uint32_t code) {
  if ((code & 0xC0000000u) == 0xC0000000u)
    return true;
  for (const NamedCode& named : NAMED_CODES) {
    if (named.code == code)
      return true;
  }
  return false;
}

}  // namespace

bool exited_on_its_own(int status) {
  return !is_exception_code(static_cast<std::uint32_t>(status));
}

int exit_code_of(int status) {
  return status;
}

std::optional<int> ending_signal(int) {
  return std::nullopt;
}

std::string ended_how(int status) {
  const auto code = static_cast<std::uint32_t>(status);
  if (!is_exception_code(code))
    return "exited with status " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  std::string text = "ended with exception " + std::string(hex);
  for (const NamedCode& named : NAMED_CODES) {
    if (named.code == code)
      text += " (" + std::string(named.name) + ")";
  }
  return text;
}

}  // namespace testrun

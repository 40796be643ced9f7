/*
 * Takes the handle entry out of the environment on the first call and answers later calls from the
 * kept value.
 */
#include "runner/supervision/started_test_process.hpp"

#include <windows.h>

#include <cstdlib>

namespace testrun {
namespace {

std::optional<std::string> take_entry() {
  char value[256];
  const DWORD size = GetEnvironmentVariableA(TEST_PROCESS_ENTRY, value, sizeof value);
  if (size == 0 || size >= sizeof value)
    return std::nullopt;
  // Removed from the Win32 environment and the C runtime's own copy, as a child may be given
  // either.
  SetEnvironmentVariableA(TEST_PROCESS_ENTRY, nullptr);
  (void)::_putenv((std::string(TEST_PROCESS_ENTRY) + "=").c_str());
  return std::string(value, size);
}

}  // namespace

const std::optional<std::string>& test_process_entry() {
  static const std::optional<std::string> entry = take_entry();
  return entry;
}

}  // namespace testrun

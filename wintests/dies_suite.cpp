// Death checks on Windows: each statement runs in this program started again for its
// test, which ends as the statement makes it end. Those that end the process pass; those
// that return, fail a check, throw or exit with status 0 fail and say what happened.
#include <cstdlib>
#include <stdexcept>

#include "runner/testrun.hpp"

// After the frame's headers: <windows.h> defines `near` and `far` as macros, which would
// rewrite the frame's matcher `near`.
#include <windows.h>

TEST("dies::ends_the_process") {
  CHECK_DIES(std::abort());
  CHECK_DIES(std::exit(3));
  CHECK_DIES(*static_cast<volatile int*>(nullptr) = 1);
  CHECK_DIES(std::terminate());
  CHECK_DIES(RaiseException(0xE0000043u, EXCEPTION_NONCONTINUABLE, 0, nullptr));
}

TEST("dies::returns") {
  CHECK_DIES((void)0);
}

TEST("dies::throws") {
  CHECK_DIES(throw std::runtime_error("not a death"));
}

TEST("dies::exits_with_status_zero") {
  REQUIRE_DIES(std::exit(0));
}

// A statement that starts a program and ends: the check does not wait for what it
// started (which would hold the run for a minute), and the program goes with the child.
TEST("dies::leaves_a_process_behind") {
  CHECK_DIES({
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t command_line[] = L"dies_suite --exact --include-ignored dies::sleeps";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    CreateProcessW(program, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                   &info);
    std::abort();
  });
}

TEST("dies::sleeps", testrun::ignore()) {
  Sleep(60'000);
}

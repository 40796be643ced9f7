// A suite on the frame whose tests fault on purpose, for the end-to-end tests of how the
// runner reports them. Built optimised, as a user's release suite would be. Name filters
// pick the one fault a case wants; the passing tests show that finished results survive.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <source_location>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/process_end.hpp"

extern char** environ;

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/fault_suite.cpp";

// Registered at the line of the call, so that reports point at the test's own code.
TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  const std::size_t line = where.line();
  TestDescriptor d;
  d.start_col = 4;
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = SOURCE;
  d.start_line = line;
  d.end_line = line;
  d.kind = TestKind::Unit;
  d.body = std::move(body);
  return d;
}

// Recursion with frames larger than a page: in an optimised build the first access of a
// new frame can land below the stack's guard page rather than in it.
constexpr std::size_t BIG_FRAME = 9 * 1024;

[[gnu::noinline]] std::size_t recurse_big(std::size_t depth) {
  volatile char frame[BIG_FRAME];
  std::memset(const_cast<char*>(frame), static_cast<int>(depth), sizeof frame);
  if (depth == static_cast<std::size_t>(-1))
    return 0;
  return recurse_big(depth + 1) + frame[depth % BIG_FRAME];
}

// Internal linkage and not inlined: exported by nothing, so only the executable's full
// symbol table can name it in a backtrace.
[[gnu::noinline]] void helper_that_aborts() {
  testrun::abort_test("boom");
}

// What a check holds while it runs, made to outlive a fault unless the runner cleans up:
// a temporary home under TMPDIR and the sibling FAULT_SIBLING (a program that never
// exits) in a process group of its own, both registered as a check registers them. The
// sibling's pid goes to TMPDIR/sibling.pid last, so a reader that sees the file knows the
// test is about to fault. Holds nothing when FAULT_SIBLING is not set.
void hold_home_and_sibling() {
  const char* sibling = std::getenv("FAULT_SIBLING");
  const char* tmpdir = std::getenv("TMPDIR");
  if (sibling == nullptr || tmpdir == nullptr)
    return;
  const std::string base = tmpdir;
  if (testrun::create_temp_dir(base + "/home") != 0)
    testrun::abort_test("cannot create the home");
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  char* argv[] = {const_cast<char*>(sibling), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, sibling, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    testrun::abort_test("cannot start the sibling");
  testrun::register_process_group(pid);
  const std::string pid_path = base + "/sibling.pid";
  { std::ofstream(pid_path + ".part") << pid << "\n"; }
  std::rename((pid_path + ".part").c_str(), pid_path.c_str());
}

// The pointer is read back through a volatile, so the optimiser cannot see it is null
// and has to emit the store. Not checked by the undefined-behaviour sanitizer, which
// would end the process its own way instead of letting the store fault.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void write_through(int* pointer) {
  int* volatile opaque = pointer;
  *static_cast<volatile int*>(opaque) = 42;
}

// Faults after the passing tests, each holding a home and a sibling when it faults.
void add_faults_after_passes(std::vector<TestDescriptor>& tests) {
  tests.push_back(test("fault::null_dereference", []() -> TestResult {
    hold_home_and_sibling();
    write_through(nullptr);
    return TestResult{};
  }));
  tests.push_back(test("fault::abort", []() -> TestResult {
    hold_home_and_sibling();
    std::abort();
  }));
  tests.push_back(test("fault::terminate", []() -> TestResult {
    hold_home_and_sibling();
    std::puts("before terminate");
    std::terminate();
  }));
  tests.push_back(test("fault::stack_overflow", []() -> TestResult {
    hold_home_and_sibling();
    return recurse_big(0) == 42 ? TestResult{"unreachable"} : TestResult{};
  }));
  tests.push_back(test("fault::quick_exit_zero", []() -> TestResult {
    hold_home_and_sibling();
    ::_exit(0);
  }));
  tests.push_back(test("fault::exit_three", []() -> TestResult {
    hold_home_and_sibling();
    std::exit(3);
  }));
  tests.push_back(test("fault::kill_self", []() -> TestResult {
    hold_home_and_sibling();
    ::raise(SIGKILL);
    return TestResult{};
  }));
  tests.push_back(test("fault::hang", []() -> TestResult {
    hold_home_and_sibling();
    for (;;)
      ::pause();
  }));
}

std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("abort::in_helper", []() -> TestResult {
    helper_that_aborts();
    return TestResult{};
  }));
  tests.push_back(test("exit::status_three", []() -> TestResult { std::exit(3); }));
  tests.push_back(test("exit::status_zero", []() -> TestResult { std::exit(0); }));
  tests.push_back(test("pass::first", [] { return TestResult{}; }));
  tests.push_back(test("pass::second", [] {
    std::puts("second ran");
    return TestResult{};
  }));
  add_faults_after_passes(tests);
  tests.push_back(test("returns::failure_text", []() -> TestResult {
    std::puts("before returning");
    return std::string("the widget count was 3, expected 4");
  }));
  tests.push_back(test("signal::kill_segv", []() -> TestResult {
    ::kill(::getpid(), SIGSEGV);
    return TestResult{};
  }));
  tests.push_back(test("signal::raise_segv", []() -> TestResult {
    ::raise(SIGSEGV);
    return TestResult{};
  }));
  tests.push_back(test("stack::big_frames", []() -> TestResult {
    return recurse_big(0) == 42 ? TestResult{"unreachable"} : TestResult{};
  }));
  // Never reached by a run that faults before it.
  tests.push_back(test("later::passes", [] { return TestResult{}; }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, registry());
}

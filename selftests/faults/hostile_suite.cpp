// A suite whose tests treat the supervision link and the run's output as a hostile test
// would: closing, overwriting or forging what the runner relies on, crashing in the
// middle of a report, or running as benchmarks. Built optimised, as the fault suite is.
#include <pthread.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "runner/execution/bencher.hpp"
#include "runner/supervision/supervision_board.hpp"

// In a ThreadSanitizer build: closing every descriptor from a test races, on purpose,
// with the threads of the frame that read or write them; that race is this suite's case,
// not a fault to report.
extern "C" const char* __tsan_default_suppressions() {
  return "race:hostile_suite.cpp\n";
}

namespace {

using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestResult;

constexpr const char* SOURCE = "selftests/faults/hostile_suite.cpp";
constexpr int MANY_TESTS = 5000;
constexpr int HIGHEST_FD = 1023;

TestDescriptor described(std::string name, std::source_location where) {
  TestDescriptor d;
  d.start_col = 4;
  d.end_col = 4 + name.size();
  d.name = std::move(name);
  d.source_path = SOURCE;
  d.start_line = where.line();
  d.end_line = where.line();
  d.kind = TestKind::Unit;
  return d;
}

TestDescriptor test(std::string name, testrun::TestBody body,
                    std::source_location where = std::source_location::current()) {
  TestDescriptor d = described(std::move(name), where);
  d.body = std::move(body);
  return d;
}

TestDescriptor bench(std::string name, testrun::BenchBody body,
                     std::source_location where = std::source_location::current()) {
  TestDescriptor d = described(std::move(name), where);
  d.bench = std::move(body);
  return d;
}

bool is_pipe(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Bytes shaped like the link's own frames: a 32-bit length, then a kind and its fields.
std::string frame(std::uint8_t kind, std::string_view fields) {
  const auto size = static_cast<std::uint32_t>(1 + fields.size());
  std::string bytes(sizeof size, '\0');
  std::memcpy(bytes.data(), &size, sizeof size);
  bytes.push_back(static_cast<char>(kind));
  bytes.append(fields);
  return bytes;
}

void write_to_every_pipe(const std::string& bytes) {
  for (int fd = 3; fd <= HIGHEST_FD; ++fd) {
    if (is_pipe(fd))
      (void)!::write(fd, bytes.data(), bytes.size());
  }
}

// The memory the test process shares with its supervisor, found as a hostile test finds
// it: the shared anonymous mappings of /proc/self/maps, the one whose board counts this
// suite's tests (reads the address sanitizer is not asked about). Null when unsupervised.
[[gnu::no_sanitize("address")]] testrun::SupervisionBoard* find_board(std::uint64_t registered) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr)
    return nullptr;
  char line[512];
  testrun::SupervisionBoard* found = nullptr;
  while (found == nullptr && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long from = 0;
    char permissions[8] = {};
    if (std::sscanf(line, "%lx-%*x %7s", &from, permissions) != 2 || permissions[3] != 's' ||
        std::strstr(line, "/dev/zero") == nullptr)
      continue;
    auto* board = reinterpret_cast<testrun::SupervisionBoard*>(from);
    if (board->slots != 0 && board->slots <= registered)  // a slot per run of the plan
      found = board;
  }
  std::fclose(maps);
  return found;
}

// A text field of a frame: a 32-bit length, then the bytes.
std::string text_field(std::string_view text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  std::string bytes(sizeof size, '\0');
  std::memcpy(bytes.data(), &size, sizeof size);
  bytes.append(text);
  return bytes;
}

std::string u64_field(std::uint64_t value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

std::size_t g_registered = 0;

std::vector<TestDescriptor> registry() {
  std::vector<TestDescriptor> tests;
  tests.push_back(bench("bench::a_passes", [](testrun::Bencher& b) { b.iter([] {}); }));
  tests.push_back(
      bench("bench::b_crashes", [](testrun::Bencher& b) { b.iter([] { ::raise(SIGSEGV); }); }));
  tests.push_back(bench("bench::c_hangs", [](testrun::Bencher& b) {
    b.iter([] {
      for (;;)
        ::pause();
    });
  }));
  // What a test can write into the shared board, each after a real failure.
  tests.push_back(test("board::a_fails", [] { return TestResult("a real failure"); }));
  tests.push_back(test("board::forges_a_pass", []() -> TestResult {
    if (testrun::SupervisionBoard* board = find_board(g_registered)) {
      board->run_finished.store(1);
      board->end_status.store(0);
      board->ended.store(1);
    }
    ::_exit(0);
  }));
  tests.push_back(test("board::forges_the_close_then_crashes", []() -> TestResult {
    if (testrun::SupervisionBoard* board = find_board(g_registered))
      board->run_finished.store(1);
    ::raise(SIGSEGV);
    return TestResult{};
  }));
  tests.push_back(test("board::forges_sizes", []() -> TestResult {
    if (testrun::SupervisionBoard* board = find_board(g_registered)) {
      board->reason_size.store(0x7fffffff);
      board->slots = 0x7fffffff;
      board->start_capacity = 0x7fffffff;
      board->starts_logged.store(0x7fffffff);
      board->end_status.store(7);
      board->ended.store(1);
    }
    ::_exit(7);
  }));
  // Well-formed records that name what is not the run's: a folder made before the run,
  // and the groups 1 and of a process the test process never started.
  tests.push_back(test("board::forges_leftovers", [] {
    if (const char* victim = std::getenv("HOSTILE_VICTIM_DIR"))
      write_to_every_pipe(frame(6, text_field(victim)));
    write_to_every_pipe(frame(8, u64_field(1)));
    if (const char* group = std::getenv("HOSTILE_VICTIM_GROUP"))
      write_to_every_pipe(frame(8, u64_field(std::strtoull(group, nullptr, 10))));
    return TestResult{};
  }));
  tests.push_back(test("crash::after_a_while", []() -> TestResult {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::raise(SIGSEGV);
    return TestResult{};
  }));
  // Output large enough that its report event fills any pipe many times over.
  tests.push_back(test("crash::large_failure", []() -> TestResult {
    // 4096 lines by default: past what is captured in an ordinary string.
    const char* lines = std::getenv("HOSTILE_FAILURE_LINES");
    const int count = lines != nullptr ? std::atoi(lines) : 4096;
    const std::string line(79, 'x');
    for (int i = 0; i < count; ++i)
      std::puts(line.c_str());
    return std::string("it printed a lot");
  }));
  tests.push_back(test("link::closes_descriptors", [] {
    for (int fd = 3; fd <= HIGHEST_FD; ++fd)
      ::close(fd);
    return TestResult{};
  }));
  tests.push_back(test("link::forges_the_end", []() -> TestResult {
    // A run-finished frame and the frame that once said the process ends with status 0.
    const std::string finished = frame(5, std::string(9, '\0'));
    const std::string ending = frame(12, std::string(8, '\0'));
    write_to_every_pipe(finished + ending);
    ::raise(SIGSEGV);
    return TestResult{};
  }));
  // The ring's count moved past the frames in it, then the supervisor woken to read it;
  // the test waits until the supervisor has given the ring up.
  tests.push_back(test("link::forges_the_ring", [] {
    if (testrun::SupervisionBoard* board = find_board(g_registered)) {
      board->ring.written.fetch_add(3);
      write_to_every_pipe(frame(14, ""));
      for (int waited = 0; waited < 5000 && board->ring.closed.load() == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (board->ring.closed.load() == 0)
        return TestResult("the supervisor did not give the ring up");
    }
    return TestResult{};
  }));
  tests.push_back(test("link::writes_garbage", [] {
    write_to_every_pipe(std::string("\xff\xff\xff\x7f garbage \x01\x02\x03", 16));
    write_to_every_pipe(frame(200, "what"));
    return TestResult{};
  }));
  // What a test can do to its supervisor: stop it, or trace it and stay its tracer until
  // its thread or its process ends, and then pass or die. Nothing happens in an
  // unsupervised run, whose parent is not the run's.
  tests.push_back(test("halt::supervisor", [] {
    if (find_board(g_registered) != nullptr)
      ::kill(::getppid(), SIGSTOP);
    return TestResult{};
  }));
  tests.push_back(test("halt::supervisor_then_dies", []() -> TestResult {
    if (find_board(g_registered) != nullptr)
      ::kill(::getppid(), SIGSTOP);
    ::raise(SIGKILL);
    return TestResult{};
  }));
  tests.push_back(test("halt::own_group", [] {
    if (find_board(g_registered) != nullptr)
      ::kill(0, SIGSTOP);
    return TestResult{};
  }));
  // The test's thread is the tracer, and ends with the test.
  tests.push_back(test("halt::traces_supervisor", []() -> TestResult {
    if (find_board(g_registered) != nullptr && ::ptrace(PTRACE_ATTACH, ::getppid(), 0, 0) != 0)
      return std::string("cannot trace the supervisor: ") + std::strerror(errno);
    return TestResult{};
  }));
  // A thread that lives on as the tracer until the process ends.
  tests.push_back(test("halt::traces_supervisor_for_good", []() -> TestResult {
    if (find_board(g_registered) == nullptr)
      return TestResult{};
    const pid_t supervisor = ::getppid();
    std::atomic<int> attached{-1};
    std::thread([&attached, supervisor] {
      attached.store(::ptrace(PTRACE_ATTACH, supervisor, 0, 0) == 0 ? 0 : errno);
      for (;;)
        ::pause();
    }).detach();
    while (attached.load() < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (attached.load() != 0)
      return std::string("cannot trace the supervisor: ") + std::strerror(attached.load());
    return TestResult{};
  }));
  for (int i = 0; i < MANY_TESTS; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many::%05d", i);
    tests.push_back(test(name, [] { return TestResult{}; }));
  }
  tests.push_back(test("pass::first", [] { return TestResult{}; }));
  tests.push_back(test("pass::second", [] { return TestResult{}; }));
  tests.push_back(test("thread::exits", []() -> TestResult {
    std::puts("before the thread ends");
    ::pthread_exit(nullptr);
  }));
  tests.push_back(test("thread::passes_after", [] { return TestResult{}; }));
  return tests;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<TestDescriptor> tests = registry();
  g_registered = tests.size();
  return testrun::run_suite(argc, argv, tests);
}

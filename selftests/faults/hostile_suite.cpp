// A suite whose tests treat the supervision link and the run's output as a hostile test
// would: closing, overwriting or forging what the runner relies on, crashing in the
// middle of a report, or running as benchmarks. Built optimised, as the fault suite is.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
  tests.push_back(test("link::writes_garbage", [] {
    write_to_every_pipe(std::string("\xff\xff\xff\x7f garbage \x01\x02\x03", 16));
    write_to_every_pipe(frame(200, "what"));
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
  return testrun::run_suite(argc, argv, registry());
}

// A suite whose tests print what a worker thread carries from test to test: a
// thread-local count, the thread's name for the system and its stack size. For the
// end-to-end tests of reused worker threads.
#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestResult;

thread_local int t_runs = 0;

TestResult count_runs() {
  std::printf("tests run on this thread: %d\n", ++t_runs);
  return TestResult{};
}

TestResult print_name_and_stack() {
  char name[16] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  pthread_attr_t attr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  std::printf("system name: %s\nstack: %zu bytes\n", name, size);
  return TestResult{};
}

TestDescriptor test(std::string name, TestResult (*body)()) {
  TestDescriptor d;
  d.name = std::move(name);
  d.source_path = "selftests/faults/worker_suite.cpp";
  d.start_line = 1;
  d.start_col = 1;
  d.body = body;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<TestDescriptor> tests;
  tests.push_back(test("worker::counts_first", count_runs));
  tests.push_back(test("worker::counts_second", count_runs));
  tests.push_back(test("worker::name_stack", print_name_and_stack));
  return testrun::run_suite(argc, argv, tests);
}

// A suite on testrun::main as a C++ team writes one: tags, a typed test, a table whose
// rows hold "::", a skip, an ignored test, a failure, and tests whose later runs fail or
// die (for --repeat). It follows the C++ conventions, testrun::main's default.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/testrun.hpp"

namespace {

struct Row {
  const char* name;
  int value;
};
const Row ROWS[] = {{"one::1", 1}, {"two::2", 2}};

}  // namespace

TEST("store::reads", testrun::tags("db", "slow")) {
  CHECK(1 + 1 == 2);
}

TEST("store::writes", testrun::tags("db")) {
  CHECK(2 * 2 == 4);
}

TEST("parse::number") {
  CHECK(std::stoi("42") == 42);
}

TEST("parse::wrong") {
  CHECK(std::stoi("7") == 8);
}

TEST("parse::skipped") {
  SKIP("no locale here");
}

TEST("net::fetch", testrun::ignore("needs the network")) {}

TEST_TYPES("convert::round_trip", T, int, std::int64_t) {
  CHECK(T(3) == 3);
}

TEST_EACH("table::rows", ROWS, row) {
  CHECK(std::string(row.name).size() > 3u);
}

// Passes twice, then fails: --repeat finds it.
TEST("repeat::third_run_fails", testrun::tags("flaky")) {
  static int runs = 0;
  ++runs;
  CHECK(runs != 3);
}

// Ends the test process on its third run in this process.
TEST("repeat::third_run_dies", testrun::tags("flaky")) {
  static int runs = 0;
  if (++runs == 3)
    std::abort();
}

// What a worker thread carries from one test to the next: reused threads count on.
namespace {
thread_local int tests_on_this_thread = 0;
}  // namespace

TEST("thread::first") {
  std::printf("tests run on this thread: %d\n", ++tests_on_this_thread);
}

TEST("thread::second") {
  std::printf("tests run on this thread: %d\n", ++tests_on_this_thread);
}

// Ends the test process with exit(3) on its second run in this process.
TEST("repeat::second_run_exits", testrun::tags("flaky")) {
  static int runs = 0;
  if (++runs == 2)
    std::exit(3);
}

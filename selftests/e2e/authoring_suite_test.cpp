// The macro suite (selftests/authoring): three files of TEST, TEST_F, TEST_EACH and BENCH
// linked with the frame's main. Whole outputs compared.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/child_process.hpp"

namespace e2e {
namespace {

class AuthoringSuite : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(AuthoringSuite, WritesExactly) {
  expect_whole_text(AUTHORING_SUITE_PATH, GetParam());
}

const std::vector<WholeTextCase> CASES{
    // Every registered test of the three files, sorted by name in byte order.
    {"list", {"--list"}, {}, "golden:authoring_list.txt", "", 0},
    // Positions: the file relative to the project, the line and column of the test's name
    // in the macro, in the short and the long spelling.
    {"list_json",
     {"--list", Z, "--format", "json"},
     UNLOCKED,
     "golden:authoring_list_json.txt",
     "",
     0,
     Shape::JsonLines},
    // Checks, fixtures, tables, options and exceptions in one run.
    {"run", {"--test-threads=1"}, {}, "golden:authoring_run.txt", "", 101},
    // Only the options: the should-fail test passes, the ignored one says why.
    {"options", {"--test-threads=1", "options::"}, {}, "golden:authoring_options.txt", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, AuthoringSuite, ::testing::ValuesIn(CASES), CaseName{});

// A benchmark registered with BENCH runs under --bench; its times are masked.
TEST(AuthoringSuiteBench, RunsTheBenchmark) {
  SuiteRun run = run_suite_binary(AUTHORING_SUITE_PATH, {"--bench", "bench::"});
  run.out = std::regex_replace(run.out, std::regex("[0-9]+ ns"), "# ns");
  EXPECT_EQ(run.out,
            "\nrunning 1 test\ntest bench::sum ... bench: # ns/iter, spread # ns\n\n"
            "test result: ok. 0 passed; 0 failed; 0 ignored; 1 measured; 25 filtered out; "
            "finished in #.##s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A name registered in two files ends the process before anything runs, naming both
// places, whatever the command line asks for.
TEST(AuthoringSuiteDuplicate, EndsBeforeAnythingRuns) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--list"}, {"--exact", "debug::breakpoint"}}) {
    const SuiteRun run = run_suite_binary(AUTHORING_DUPLICATE_SUITE_PATH, args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: test 'checks::hold' is registered twice, at "
              "selftests/authoring/checks_suite.cpp:18 and at "
              "selftests/authoring/duplicate_suite.cpp:4\n");
    EXPECT_EQ(run.status, 101);
  }
}

// The line of the marked statement in the suite's source.
int marked_line(const std::string& path, const std::string& marker) {
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find(marker) != std::string::npos)
      return number;
  }
  return 0;
}

// Under a debugger the run is unsupervised by itself: a breakpoint in a test body is hit
// with no setting.
TEST(AuthoringSuiteDebugger, BreakpointInABodyIsHit) {
  if (!std::ifstream(GDB_PATH).good())
    GTEST_SKIP() << "gdb is not installed: the debugger case cannot run";
  const std::string source = std::string(SOURCE_ROOT) + "/selftests/authoring/checks_suite.cpp";
  const int line = marked_line(source, "// breakpoint here");
  ASSERT_NE(line, 0);
  const selftest::ChildResult gdb = selftest::run_child(
      GDB_PATH,
      // Thread events off: gdb would print them into the middle of the suite's lines.
      {"-nx", "-batch", "-ex", "set print thread-events off", "-ex",
       "break checks_suite.cpp:" + std::to_string(line), "-ex", "run", "-ex", "print answer", "-ex",
       "continue", "--args", AUTHORING_SUITE_PATH, "--test-threads=1", "--exact",
       "debug::breakpoint"},
      clean_environment());
  const std::string hit = "checks_suite.cpp:" + std::to_string(line);
  EXPECT_NE(gdb.out.find("Breakpoint 1, "), std::string::npos) << gdb.out << gdb.err;
  EXPECT_NE(gdb.out.find(hit), std::string::npos) << gdb.out;
  // Builds with little debug information (the sanitizer builds) name no local variables.
  if (gdb.err.find("No symbol \"answer\"") == std::string::npos) {
    EXPECT_NE(gdb.out.find("$1 = 42"), std::string::npos) << gdb.out << gdb.err;
  }
  EXPECT_NE(gdb.out.find("test result: ok. 1 passed;"), std::string::npos) << gdb.out;
}

}  // namespace
}  // namespace e2e

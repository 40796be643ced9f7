// The suite of the later authoring forms (selftests/authoring/forms_suite.cpp and
// sections_suite.cpp): each form holding and failing, whole outputs compared.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/parallel_report.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/child_process.hpp"

namespace e2e {
namespace {

class AuthoringForms : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(AuthoringForms, WritesExactly) {
  expect_whole_text(AUTHORING_FORMS_SUITE_PATH, GetParam());
}

const std::vector<WholeTextCase> CASES{
    // Every form, one test at a time (the two-thread pair runs below).
    {"run",
     {"--test-threads=1", "--skip", "threads::"},
     {},
     "golden:authoring_forms_run.txt",
     "",
     101},
    // A skip decided while the test runs reads as a test ignored with that reason, in
    // each format; the statically ignored test beside it says the same.
    {"skip_pretty",
     {"--test-threads=1", "skip::"},
     {},
     "golden:authoring_skip_pretty.txt",
     "",
     101},
    {"skip_terse",
     {"--test-threads=1", "--format", "terse", "skip::"},
     {},
     "golden:authoring_skip_terse.txt",
     "",
     101},
    {"skip_json",
     {"--test-threads=1", Z, "--format", "json", "skip::"},
     UNLOCKED,
     "golden:authoring_skip_json.txt",
     "",
     101,
     Shape::JsonLines},
    {"skip_junit",
     {"--test-threads=1", Z, "--format", "junit", "skip::"},
     UNLOCKED,
     "golden:authoring_skip_junit.txt",
     "",
     101,
     Shape::XmlDocument},
    // Unsupervised, the same.
    {"skip_unsupervised",
     {"--test-threads=1", "skip::"},
     {{"TESTRUN_NO_SUPERVISION", "1"}},
     "golden:authoring_skip_pretty.txt",
     "",
     101},
    // Typed tests are named after their types as written.
    {"list_types", {"--list", "types::"}, {}, "golden:authoring_types_list.txt", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, AuthoringForms, ::testing::ValuesIn(CASES), CaseName{});

// Death checks on one thread while the neighbour test runs on the other: each child is a
// new run of the suite's program, started while the neighbour allocates and starts threads.
TEST(AuthoringFormsDies, HoldWithATestOnTheSecondThread) {
  const SuiteRun run =
      run_suite_binary(AUTHORING_FORMS_SUITE_PATH, {"--test-threads=2", "threads::"});
  const ParallelReport report = split_parallel_report(run.out);
  EXPECT_EQ(report.head, "\nrunning 2 tests\n");
  EXPECT_EQ(sorted(report.result_lines),
            (std::vector<std::string>{"test threads::dies_beside_a_neighbour ... ok\n",
                                      "test threads::neighbour ... ok\n"}));
  EXPECT_EQ(report.rest,
            "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 25 filtered out; "
            "finished in #.##s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

int marked_line(const std::string& path, const std::string& marker) {
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find(marker) != std::string::npos)
      return number;
  }
  return 0;
}

// With the setting, a failing check traps where it stands: the debugger stops on the
// check's own line, in the test's own function.
TEST(AuthoringFormsDebugger, BreakOnFailureStopsAtTheCheck) {
  if (!std::ifstream(GDB_PATH).good())
    GTEST_SKIP() << "gdb is not installed: the debugger case cannot run";
  const std::string source = std::string(SOURCE_ROOT) + "/selftests/authoring/sections_suite.cpp";
  const int line = marked_line(source, "// trap here");
  ASSERT_NE(line, 0);
  const selftest::ChildResult gdb =
      selftest::run_child(GDB_PATH,
                          {"-nx", "-batch", "-ex", "set print thread-events off", "-ex", "run",
                           "-ex", "frame", "--args", AUTHORING_FORMS_SUITE_PATH, "--test-threads=1",
                           "--exact", "debug::break_on_failure"},
                          clean_environment({{"TESTRUN_BREAK_ON_FAILURE", "1"}}));
  EXPECT_NE(gdb.out.find(" received signal SIGTRAP, Trace/breakpoint trap."), std::string::npos)
      << gdb.out << gdb.err;
  // The frame gdb stopped in is the check's own line.
  const std::string frame = gdb.out.substr(gdb.out.rfind("\n#0 ") + 1);
  EXPECT_NE(frame.find("sections_suite.cpp:" + std::to_string(line)), std::string::npos) << gdb.out;
}

}  // namespace
}  // namespace e2e

// A process limit so low (`ulimit -u`) that the system refuses the split into a
// supervised run: the run says so once on standard error and goes on unsupervised, with its
// whole report. Root ignores the limit, so as root the run is started as another user.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/document_checks.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"

namespace e2e {
namespace {

constexpr const char* SETPRIV = "/usr/bin/setpriv";
const std::string REFUSED =
    "warning: the system refused the split into a supervised run (Resource temporarily "
    "unavailable); the tests run unsupervised\n";

// The command line that runs `args` of the fault suite under a process limit of one.
std::vector<std::string> limited(const std::vector<std::string>& args) {
  std::vector<std::string> line;
  if (::geteuid() == 0)
    line = {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash"};
  line.insert(line.end(), {"-c", "ulimit -u 1 && exec \"$@\"", "bash", FAULT_SUITE_PATH});
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

SuiteRun run_limited(const std::vector<std::string>& args, const Settings& settings) {
  std::vector<std::string> line = limited(args);
  if (::geteuid() == 0)
    return run_suite_binary(SETPRIV, line, settings);
  return run_suite_binary("/bin/bash", line, settings);
}

struct RefusedCase {
  std::string name;
  std::vector<std::string> args;
  Settings settings;
  std::string out;
  std::string err;
  int status;
  int junit_tests;  // -1: no report file is looked for
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedSplit : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSplit, IsSaidOnceAndTheRunGoesOnUnsupervised) {
  const RefusedCase& c = GetParam();
  if (::geteuid() == 0 && ::access(SETPRIV, X_OK) != 0)
    GTEST_SKIP() << "no setpriv to leave root with, which ignores the limit";
  const ScratchDir tmp;
  const ScratchDir outputs;
  // Written by the other user.
  ::chmod(tmp.path().c_str(), 01777);
  ::chmod(outputs.path().c_str(), 01777);
  const std::string xml_path = outputs.path() + "/report.xml";
  Settings settings = c.settings;
  settings["TMPDIR"] = tmp.path();
  settings["TESTRUN_JUNIT_FILE"] = xml_path;
  // In an address-sanitized build the leak check at the end needs a task of its own,
  // which the limit refuses as it refuses the split.
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  const SuiteRun run = run_limited(c.args, settings);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
  if (c.junit_tests >= 0) {
    const std::string xml = read_file(xml_path);
    EXPECT_TRUE(is_one_line_xml_document(xml));
    EXPECT_NE(xml.find("failures=\"0\" tests=\"" + std::to_string(c.junit_tests) + "\""),
              std::string::npos)
        << xml;
  }
  EXPECT_EQ(tmp.names(), std::vector<std::string>{});
}

const std::string PASSES =
    "\nrunning 2 tests\ntest pass::first ... ok\ntest pass::second ... ok\n" +
    summary("ok", 2, 0, 0, 16);

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSplit,
    ::testing::Values(
        RefusedCase{"passing", {"--test-threads=1", "pass::"}, {}, PASSES, REFUSED, 0, 2},
        // Nothing completes the report of a crash without a supervisor.
        RefusedCase{"crash",
                    {"--test-threads=1", "pass::", "signal::raise_segv"},
                    {},
                    "\nrunning 3 tests\ntest pass::first ... ok\ntest pass::second ... ok\ntest "
                    "signal::raise_segv ... ",
                    REFUSED +
                        "\nthread 'signal::raise_segv' (TID) ended by signal 11 (SIGSEGV) in the "
                        "test at selftests/faults/fault_suite.cpp:164:4\n",
                    -11,
                    -1},
        RefusedCase{"with_a_kill_limit",
                    {"--test-threads=1", "pass::"},
                    {{"TESTRUN_KILL_AFTER", "5"}},
                    PASSES,
                    REFUSED +
                        "warning: `TESTRUN_KILL_AFTER` needs a supervised run; no test will be "
                        "killed\n",
                    0,
                    2},
        // No split is tried: nothing to say.
        RefusedCase{"unsupervised_by_choice",
                    {"--test-threads=1", "pass::"},
                    {{"TESTRUN_NO_SUPERVISION", "1"}},
                    PASSES,
                    "",
                    0,
                    2},
        RefusedCase{"nothing_selected",
                    {"--test-threads=1", "nothing::"},
                    {},
                    "\nrunning 0 tests\n" + summary("ok", 0, 0, 0, 18),
                    "",
                    0,
                    0}),
    [](const ::testing::TestParamInfo<RefusedCase>& row) { return row.param.name; });

}  // namespace
}  // namespace e2e

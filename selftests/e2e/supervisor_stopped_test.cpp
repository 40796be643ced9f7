// A test that stops its supervisor (SIGSTOP, a ptrace attach, a stop of the whole process
// group) and then passes or dies: the run still ends, with its whole report on the console
// and in the report file, and nothing of it is left running or in TMPDIR.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/document_checks.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/support/child_process.hpp"
#include "selftests/support/process_table.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int HOSTILE_TESTS = 5023;
constexpr int MANY_TESTS = 5000;
// Far past what any of these runs takes on a loaded machine: a run still going then has
// hung.
constexpr auto HANG = 120s;

// A process's state letter ('T' when stopped, 't' when stopped by its tracer), or 0.
char state_of(pid_t pid) {
  for (const selftest::ProcessEntry& entry : selftest::process_table()) {
    if (entry.pid == pid)
      return entry.state;
  }
  return 0;
}

std::vector<pid_t> descendants_of(pid_t root) {
  std::vector<pid_t> found;
  std::vector<pid_t> parents{root};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (const pid_t child : selftest::children_of(parent)) {
      found.push_back(child);
      parents.push_back(child);
    }
  }
  return found;
}

struct StoppedRun {
  std::string out;
  std::string err;
  int status = 0;  // exit status, or minus the signal
  bool ended = false;
  std::set<pid_t> seen;  // every process seen below the run while it ran
};

// Runs the hostile suite in a group of its own, as `timeout` starts it, and waits for its
// end no longer than HANG; `meanwhile` is called every few milliseconds with the run's pid
// and what is below it. A run that never ends is killed, group and all.
StoppedRun run_stopped(const std::vector<std::string>& args, const Settings& settings,
                       const std::string& outputs,
                       const std::function<void(pid_t, const std::vector<pid_t>&)>& meanwhile) {
  StoppedRun result;
  pid_t run = 0;
  const std::string out_path = outputs + "/out";
  const std::string err_path = outputs + "/err";
  if (selftest::spawn_to_files(run, HOSTILE_SUITE_PATH, args, clean_environment(settings), out_path,
                               err_path, /*own_group=*/true) != 0) {
    ADD_FAILURE() << "the suite did not start";
    return result;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + HANG;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(run, &status, WNOHANG) == run) {
      result.ended = true;
      break;
    }
    const std::vector<pid_t> below = descendants_of(run);
    result.seen.insert(below.begin(), below.end());
    meanwhile(run, below);
    std::this_thread::sleep_for(10ms);
  }
  if (!result.ended) {
    for (const pid_t process : result.seen)
      ::kill(process, SIGKILL);
    ::kill(-run, SIGKILL);
    ::kill(-run, SIGCONT);
    ::waitpid(run, &status, 0);
  }
  result.status = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  result.out = mask_varying(read_file(out_path));
  result.err = read_file(err_path);
  return result;
}

bool can_trace_the_parent() {
  if (::geteuid() == 0)
    return true;
  std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
  int value = 0;
  return !(scope >> value) || value == 0;
}

struct StopCase {
  std::string name;
  std::vector<std::string> tests;  // picked with --exact
  bool fills_the_ring = false;     // thousands of results follow the stop
  bool traces = false;
  Settings settings;
  std::string out;  // the report's lines between the header and the summary
  std::string err;
  int passed = 0;
  int failed = 0;
  int status = 0;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class SupervisorStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(SupervisorStopped, RunEndsWithItsWholeReport) {
  const StopCase& c = GetParam();
  if (c.traces && !can_trace_the_parent())
    GTEST_SKIP() << "this system lets no process trace its parent";
  const ScratchDir tmp;
  const ScratchDir outputs;
  const std::string xml_path = outputs.path() + "/report.xml";
  Settings settings = c.settings;
  settings["TMPDIR"] = tmp.path();
  settings["TESTRUN_JUNIT_FILE"] = xml_path;
  std::vector<std::string> args{"--test-threads=1"};
  int selected = static_cast<int>(c.tests.size());
  if (c.fills_the_ring) {
    args.push_back("many::");
    args.push_back(c.tests.front());
    args.push_back("--skip");
    args.push_back("halt::supervisor_");
    selected += MANY_TESTS;
  } else {
    args.push_back("--exact");
    args.insert(args.end(), c.tests.begin(), c.tests.end());
  }
  const StoppedRun run = run_stopped(args, settings, outputs.path(), [](pid_t, const auto&) {});
  ASSERT_TRUE(run.ended) << "the run never ended; it wrote:\n" << run.out.substr(0, 400);

  std::string expected = "\nrunning " + std::to_string(selected) + " tests\n" + c.out;
  if (c.fills_the_ring) {
    for (int i = 0; i < MANY_TESTS; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "many::%05d", i);
      expected += std::string("test ") + name + " ... ok\n";
    }
  }
  expected +=
      summary(c.failed == 0 ? "ok" : "FAILED", c.passed, c.failed, 0, HOSTILE_TESTS - selected);
  // Thousands of lines: only where they part is shown.
  const auto parted =
      std::mismatch(run.out.begin(), run.out.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(parted.first - run.out.begin());
  EXPECT_TRUE(run.out == expected) << "from byte " << at << ", the run wrote:\n"
                                   << run.out.substr(at, 300) << "\ninstead of:\n"
                                   << expected.substr(at, 300);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
  const std::string xml = read_file(xml_path);
  EXPECT_TRUE(is_one_line_xml_document(xml));
  EXPECT_NE(xml.find("failures=\"" + std::to_string(c.failed) + "\" tests=\"" +
                     std::to_string(selected) + "\""),
            std::string::npos)
      << xml.substr(0, 400);
  for (const pid_t process : run.seen)
    EXPECT_TRUE(selftest::gone_within(process, 5s)) << "process " << process << " outlived its run";
  EXPECT_EQ(tmp.names(), std::vector<std::string>{});
}

const std::string KILLED = "the test process ended by signal 9 (SIGKILL)";

INSTANTIATE_TEST_SUITE_P(
    Cases, SupervisorStopped,
    ::testing::Values(
        StopCase{"stopped",
                 {"halt::supervisor", "pass::first"},
                 false,
                 false,
                 {},
                 "test halt::supervisor ... ok\ntest pass::first ... ok\n",
                 "",
                 2,
                 0,
                 0},
        // The results fill the ring while the supervisor is stopped.
        StopCase{"stopped_before_thousands_of_results",
                 {"halt::supervisor"},
                 true,
                 false,
                 {},
                 "test halt::supervisor ... ok\n",
                 "",
                 MANY_TESTS + 1,
                 0,
                 0},
        // Woken once its test process has died, the supervisor goes on in a fresh one.
        StopCase{"stopped_then_killed",
                 {"halt::supervisor_then_dies", "pass::first"},
                 false,
                 false,
                 {{"TESTRUN_MAX_RESTARTS", "1"}},
                 "test halt::supervisor_then_dies ... FAILED\ntest pass::first ... ok\n\n"
                 "failures:\n\n---- halt::supervisor_then_dies stdout ----\nnote: " +
                     KILLED +
                     " while this test ran at selftests/faults/hostile_suite.cpp:233:4\n\n"
                     "failures:\n    halt::supervisor_then_dies\n",
                 "error: " + KILLED + "\n",
                 1,
                 1,
                 101},
        // Traced by the test's own thread, which then ends: fresh or reused.
        StopCase{"traced",
                 {"halt::traces_supervisor", "pass::first"},
                 false,
                 true,
                 {},
                 "test halt::traces_supervisor ... ok\ntest pass::first ... ok\n",
                 "",
                 2,
                 0,
                 0},
        StopCase{"traced_from_a_reused_thread",
                 {"halt::traces_supervisor", "pass::first"},
                 false,
                 true,
                 {{"TESTRUN_REUSE_THREADS", "1"}},
                 "test halt::traces_supervisor ... ok\ntest pass::first ... ok\n",
                 "",
                 2,
                 0,
                 0},
        // Traced by a thread that lives until the test process ends.
        StopCase{"traced_for_good",
                 {"halt::traces_supervisor_for_good", "pass::first"},
                 false,
                 true,
                 {},
                 "test halt::traces_supervisor_for_good ... ok\ntest pass::first ... ok\n",
                 "",
                 2,
                 0,
                 0}),
    [](const ::testing::TestParamInfo<StopCase>& row) { return row.param.name; });

// A test that stops its whole process group stops the test process too, as a terminal's
// Ctrl-Z would. Once the test process alone is continued (the supervisor still stopped),
// the run ends as it would have.
TEST(SupervisorStoppedWithItsGroup, RunEndsOnceTheTestProcessGoesOn) {
  const ScratchDir tmp;
  const ScratchDir outputs;
  const std::string xml_path = outputs.path() + "/report.xml";
  bool continued = false;
  const StoppedRun run =
      run_stopped({"--test-threads=1", "--exact", "halt::own_group", "pass::first"},
                  {{"TMPDIR", tmp.path()}, {"TESTRUN_JUNIT_FILE", xml_path}}, outputs.path(),
                  [&](pid_t supervisor, const std::vector<pid_t>& below) {
                    if (continued || state_of(supervisor) != 'T')
                      return;
                    for (const pid_t process : below) {
                      if (process != supervisor && state_of(process) == 'T') {
                        ::kill(process, SIGCONT);
                        continued = true;
                      }
                    }
                  });
  ASSERT_TRUE(run.ended) << "the run never ended; it wrote:\n" << run.out;
  EXPECT_TRUE(continued);
  EXPECT_EQ(run.out, "\nrunning 2 tests\ntest halt::own_group ... ok\ntest pass::first ... ok\n" +
                         summary("ok", 2, 0, 0, HOSTILE_TESTS - 2));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const std::string xml = read_file(xml_path);
  EXPECT_TRUE(is_one_line_xml_document(xml));
  EXPECT_NE(xml.find("failures=\"0\" tests=\"2\""), std::string::npos) << xml.substr(0, 400);
  for (const pid_t process : run.seen)
    EXPECT_TRUE(selftest::gone_within(process, 5s)) << "process " << process << " outlived its run";
  EXPECT_EQ(tmp.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e

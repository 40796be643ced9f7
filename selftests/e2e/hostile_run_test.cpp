// A supervised run under tests that treat the runner's own means as a hostile test would:
// the supervision link closed, overwritten or forged, the process killed in the middle of
// writing a report event to a slow reader, output read late, benchmarks that crash or
// hang, signals sent the way a terminal or a shell loop sends them. The verdict and the
// exit status always follow what really happened, and every report line stays whole.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/document_checks.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/child_process.hpp"
#include "selftests/support/process_table.hpp"

extern char** environ;

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int HOSTILE_TESTS = 5023;
constexpr int MANY_TESTS = 5000;
const std::string NOT_RUN = "not run: the test process ended before this test started";

std::string pretty_failures(const std::vector<std::pair<std::string, std::string>>& failures) {
  std::string text = "\nfailures:\n\n";
  for (const auto& [name, message] : failures)
    text += "---- " + name + " stdout ----\nnote: " + message + "\n\n";
  text += "failures:\n";
  for (const auto& [name, message] : failures)
    text += "    " + name + "\n";
  return text;
}

// A test that closes or overwrites the link's descriptor, or forges the record ring,
// passes, and so does the run: byte for byte the report of a run without supervision.
class BrokenLink : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenLink, IsNotADeath) {
  const std::vector<std::string> args{"--test-threads=1", GetParam(), "pass::"};
  const SuiteRun supervised = run_suite_binary(HOSTILE_SUITE_PATH, args);
  const std::string expected = "\nrunning 3 tests\ntest " + GetParam() +
                               " ... ok\ntest pass::first ... ok\ntest pass::second ... ok\n" +
                               summary("ok", 3, 0, 0, HOSTILE_TESTS - 3);
  EXPECT_EQ(supervised.out, expected);
  EXPECT_EQ(supervised.err, "");
  EXPECT_EQ(supervised.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Tests, BrokenLink,
                         ::testing::Values("link::closes_descriptors", "link::writes_garbage",
                                           "link::forges_the_ring"),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           return param_info.param.substr(6);
                         });

// A test that ends its own thread (pthread_exit) fails with what it printed, and the run
// goes on to the next test: on a fresh thread, on a reused one (whose worker is replaced),
// supervised or not.
class ThreadEnded : public ::testing::TestWithParam<Settings> {};

TEST_P(ThreadEnded, FailsTheTestAndTheRunGoesOn) {
  const SuiteRun one =
      run_suite_binary(HOSTILE_SUITE_PATH, {"--test-threads=1", "thread::"}, GetParam());
  EXPECT_EQ(one.out,
            "\nrunning 2 tests\ntest thread::exits ... FAILED\ntest thread::passes_after ... "
            "ok\n\nfailures:\n\n---- thread::exits stdout ----\nbefore the thread ends\nnote: "
            "the test ended its thread before it finished\n\nfailures:\n    thread::exits\n" +
                summary("FAILED", 1, 1, 0, HOSTILE_TESTS - 2));
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.status, 101);
  // Two workers, one of them ended early, and a run of 5,000 more tests behind it.
  const SuiteRun two =
      run_suite_binary(HOSTILE_SUITE_PATH, {"--test-threads=2", "thread::", "many::"}, GetParam());
  EXPECT_TRUE(two.out.ends_with(summary("FAILED", 5001, 1, 0, HOSTILE_TESTS - 5002))) << two.out;
  EXPECT_EQ(two.status, 101);
}

INSTANTIATE_TEST_SUITE_P(Modes, ThreadEnded,
                         ::testing::Values(Settings{}, Settings{{"TESTRUN_REUSE_THREADS", "1"}},
                                           Settings{{"TESTRUN_NO_SUPERVISION", "1"}},
                                           Settings{{"TESTRUN_REUSE_THREADS", "1"},
                                                    {"TESTRUN_NO_SUPERVISION", "1"}}));

// Frames that say the run finished and the process ends well, then a crash: the crash is
// what the report and the status say.
TEST(HostileRun, ForgedEndFramesDoNotHideACrash) {
  const SuiteRun run =
      run_suite_binary(HOSTILE_SUITE_PATH, {"--test-threads=1", "link::forges_the_end", "pass::"});
  EXPECT_EQ(run.out,
            "\nrunning 3 tests\ntest link::forges_the_end ... FAILED\ntest pass::first ... "
            "ignored, " +
                NOT_RUN + "\ntest pass::second ... ignored, " + NOT_RUN + "\n" +
                pretty_failures({{"link::forges_the_end",
                                  "the test process ended by signal 11 (SIGSEGV) while this "
                                  "test ran at selftests/faults/hostile_suite.cpp:199:4"}}) +
                summary("FAILED", 0, 1, 2, HOSTILE_TESTS - 3));
  EXPECT_EQ(run.err, "error: the test process ended by signal 11 (SIGSEGV)\n");
  EXPECT_EQ(run.status, 101);
}

// A test writes into the memory it shares with the supervisor after another test really
// failed: the results received are facts, whatever the board says. Each forgery is
// followed by the end the forger chose; the report is completed as after any death, in
// the console and in the report file, and the run fails.
struct ForgedBoardCase {
  std::string name;
  std::string forger;
  std::string cause;  // what the supervisor saw
};

class ForgedBoard : public ::testing::TestWithParam<ForgedBoardCase> {};

// The forger's note: a crash names where the forger stands.
std::string note_of(const ForgedBoardCase& c) {
  const bool crash = c.cause.find("signal") != std::string::npos;
  return c.cause + " while this test ran" +
         (crash ? " at selftests/faults/hostile_suite.cpp:152:4" : "");
}

TEST_P(ForgedBoard, NeverHidesAFailureOrCutsTheReport) {
  const ForgedBoardCase& c = GetParam();
  const ScratchDir tmp;
  const std::string xml_path = tmp.path() + "/report.xml";
  const SuiteRun run =
      run_suite_binary(HOSTILE_SUITE_PATH, {"--test-threads=1", "board::a_fails", c.forger},
                       {{"TESTRUN_JUNIT_FILE", xml_path}});
  EXPECT_EQ(run.out, "\nrunning 2 tests\ntest board::a_fails ... FAILED\ntest " + c.forger +
                         " ... FAILED\n\nfailures:\n\n---- board::a_fails stdout ----\n\nthe test "
                         "returned a failure:\na real failure\n\n---- " +
                         c.forger + " stdout ----\nnote: " + note_of(c) +
                         "\n\nfailures:\n    board::a_fails\n    " + c.forger + "\n" +
                         summary("FAILED", 0, 2, 0, HOSTILE_TESTS - 2));
  EXPECT_EQ(run.err, "error: " + c.cause + "\n");
  EXPECT_EQ(run.status, 101);
  const std::string xml = read_file(xml_path);
  EXPECT_TRUE(is_one_line_xml_document(xml));
  EXPECT_NE(xml.find("failures=\"2\" tests=\"2\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<failure message=\"" + note_of(c) + "\""), std::string::npos) << xml;
}

INSTANTIATE_TEST_SUITE_P(
    Forgeries, ForgedBoard,
    ::testing::Values(
        // "Closing begun" and "ended with status 0", then _exit(0).
        ForgedBoardCase{"pass", "board::forges_a_pass", "the test process exited with status 0"},
        // "Closing begun", then a crash.
        ForgedBoardCase{"close_then_crash", "board::forges_the_close_then_crashes",
                        "the test process ended by signal 11 (SIGSEGV)"},
        // Sizes far past the mapping and an ending of its own, then _exit(7).
        ForgedBoardCase{"sizes", "board::forges_sizes", "the test process exited with status 7"}),
    [](const ::testing::TestParamInfo<ForgedBoardCase>& row) { return row.param.name; });

// Well-formed records of a temporary home and of sibling groups that are not the run's: a
// folder that was there before the run, group 1 (kill(-1) would end every process of the
// user) and the group of a process the test process never started. The run removes and
// kills none of them.
TEST(HostileRun, ForgedLeftoversAreLeftAlone) {
  const ScratchDir tmp;
  const std::string victim = tmp.path() + "/victim";
  std::filesystem::create_directory(victim);
  std::ofstream(victim + "/keep") << "mine\n";
  // Made before the run, as any folder a forger would name is.
  std::this_thread::sleep_for(200ms);
  pid_t sleeper = 0;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(posix_spawn(&sleeper, "/bin/sleep", nullptr, &attributes, argv, environ), 0);
  posix_spawnattr_destroy(&attributes);
  const SuiteRun run = run_suite_binary(
      HOSTILE_SUITE_PATH, {"--test-threads=1", "board::forges_leftovers"},
      {{"HOSTILE_VICTIM_DIR", victim}, {"HOSTILE_VICTIM_GROUP", std::to_string(sleeper)}});
  EXPECT_EQ(run.out, "\nrunning 1 test\ntest board::forges_leftovers ... ok\n" +
                         summary("ok", 1, 0, 0, HOSTILE_TESTS - 1));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(victim + "/keep"), "mine\n");
  EXPECT_EQ(::kill(sleeper, 0), 0) << "the run killed a group it never started";
  ::kill(-sleeper, SIGKILL);
  int status = 0;
  ::waitpid(sleeper, &status, 0);
}

// Runs a shell command line in the clean environment with `settings`.
SuiteRun run_shell(const std::string& command, const Settings& settings = {}) {
  return run_suite_binary("/bin/bash", {"-c", command}, settings);
}

// Thousands of instant tests whose report nobody reads for three seconds, under a kill
// limit of one: the runner waits on its own output, no test runs long, the run passes.
TEST(HostileRun, TimeBlockedOnOutputNeverCountsAgainstATest) {
  const SuiteRun run =
      run_shell(std::string("'") + HOSTILE_SUITE_PATH +
                    "' --test-threads=1 many:: | (sleep 3; cat); exit \"${PIPESTATUS[0]}\"",
                {{"TESTRUN_KILL_AFTER", "1"}});
  std::string expected = "\nrunning " + std::to_string(MANY_TESTS) + " tests\n";
  for (int i = 0; i < MANY_TESTS; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many::%05d", i);
    expected += std::string("test ") + name + " ... ok\n";
  }
  expected += summary("ok", MANY_TESTS, 0, 0, HOSTILE_TESTS - MANY_TESTS);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A crash while the runner is cut off writing a large JSON event to a slow reader: the
// supervisor finishes the event, and every line of the stream parses.
TEST(HostileRun, EventCutByACrashIsFinished) {
  const SuiteRun run = run_shell(std::string("'") + HOSTILE_SUITE_PATH + "' " + Z +
                                     " --format json --test-threads=2 crash:: | (sleep 2; cat)",
                                 UNLOCKED);
  ASSERT_TRUE(is_json_lines(run.unmasked_out)) << run.unmasked_out.substr(0, 2000);
  std::vector<std::string> events;
  std::string large_output;
  for (const std::string& line : lines_of(run.unmasked_out)) {
    const auto event = nlohmann::json::parse(line);
    events.push_back(event.value("name", std::string("suite")) + " " +
                     event.value("event", std::string()));
    if (event.value("name", std::string()) == "crash::large_failure" && event.contains("stdout"))
      large_output = event["stdout"];
  }
  const std::vector<std::string> expected{
      "suite started",
      "crash::after_a_while started",
      "crash::large_failure started",
      "crash::large_failure failed",
      "crash::after_a_while failed",
      "suite failed",
  };
  EXPECT_EQ(events, expected);
  std::string printed;
  for (int i = 0; i < 4096; ++i)
    printed += std::string(79, 'x') + "\n";
  EXPECT_EQ(large_output.substr(0, printed.size()), printed);
}

// With standard error on the same file as the report, the cause's line never lands in
// the middle of a report line, and the line it cut is written again whole.
TEST(HostileRun, CauseOnTheReportsFileStandsOnItsOwnLine) {
  const SuiteRun run = run_shell(std::string("'") + FAULT_SUITE_PATH +
                                 "' --test-threads=1 pass:: fault::abort later:: 2>&1");
  EXPECT_EQ(run.out,
            "\nrunning 4 tests\ntest pass::first ... ok\ntest pass::second ... ok\n"
            "test fault::abort ... \nerror: the test process ended by signal 6 (SIGABRT)\n"
            "test fault::abort ... FAILED\ntest later::passes ... ignored, " +
                NOT_RUN + "\n" +
                pretty_failures({{"fault::abort",
                                  "the test process ended by signal 6 (SIGABRT) while this "
                                  "test ran at selftests/faults/fault_suite.cpp:109:4"}}) +
                summary("FAILED", 2, 1, 1, 14));
  EXPECT_EQ(run.status, 101);
}

// The output of a failure reported before the crash is kept aside by the supervisor (not
// in its memory) and comes back whole in the closing part it writes.
TEST(HostileRun, FailureOutputKeptAsideComesBackAfterADeath) {
  const SuiteRun run =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "returns::", "signal::raise_segv"});
  EXPECT_EQ(
      run.out,
      "\nrunning 2 tests\ntest returns::failure_text ... FAILED\ntest signal::raise_segv ... "
      "FAILED\n\nfailures:\n\n---- returns::failure_text stdout ----\nbefore returning\n\nthe "
      "test returned a failure:\nthe widget count was 3, expected 4\n\n---- "
      "signal::raise_segv stdout ----\nnote: the test process ended by signal 11 (SIGSEGV) "
      "while this test ran at selftests/faults/fault_suite.cpp:164:4\n\nfailures:\n    "
      "returns::failure_text\n    "
      "signal::raise_segv\n" +
          summary("FAILED", 0, 2, 0, 16));
  EXPECT_EQ(run.err, "error: the test process ended by signal 11 (SIGSEGV)\n");
  EXPECT_EQ(run.status, 101);
}

// A large failing output is shared with the supervisor, not sent through the pipe: one
// past the capture's ordinary string lies in the pages both processes share, a smaller
// one is written once to the file they share. After a death it comes back whole, in the
// closing part and in the JUnit document.
class LargeFailure : public ::testing::TestWithParam<int> {};

TEST_P(LargeFailure, OutputComesBackAfterADeath) {
  const int lines = GetParam();
  const Settings settings = {{"HOSTILE_FAILURE_LINES", std::to_string(lines)}};
  std::string printed;
  for (int i = 0; i < lines; ++i)
    printed += std::string(79, 'x') + "\n";
  const std::string failure = printed + "\nthe test returned a failure:\nit printed a lot\n";
  const SuiteRun pretty = run_suite_binary(
      HOSTILE_SUITE_PATH, {"--test-threads=1", "crash::large_failure", "link::forges_the_end"},
      settings);
  EXPECT_EQ(
      pretty.out,
      "\nrunning 2 tests\ntest crash::large_failure ... FAILED\ntest link::forges_the_end ... "
      "FAILED\n\nfailures:\n\n---- crash::large_failure stdout ----\n" +
          failure +
          "\n---- link::forges_the_end stdout ----\nnote: the test process ended by signal "
          "11 (SIGSEGV) while this test ran at selftests/faults/hostile_suite.cpp:199:4\n\n"
          "failures:\n    crash::large_failure\n    "
          "link::forges_the_end\n" +
          summary("FAILED", 0, 2, 0, HOSTILE_TESTS - 2));
  EXPECT_EQ(pretty.status, 101);
  Settings junit_settings = UNLOCKED;
  junit_settings.insert(settings.begin(), settings.end());
  const SuiteRun junit = run_suite_binary(
      HOSTILE_SUITE_PATH,
      {Z, "--format", "junit", "--test-threads=1", "crash::large_failure", "link::forges_the_end"},
      junit_settings);
  EXPECT_TRUE(is_one_line_xml_document(junit.unmasked_out));
  int found = 0;
  const std::string line(79, 'x');
  for (std::size_t at = junit.unmasked_out.find(line); at != std::string::npos;
       at = junit.unmasked_out.find(line, at + line.size())) {
    ++found;
  }
  EXPECT_EQ(found, lines);
  EXPECT_EQ(junit.status, 101);
}

// 4096 lines of 80 bytes lie in the shared pages; 1000 go to the shared file.
INSTANTIATE_TEST_SUITE_P(Sizes, LargeFailure, ::testing::Values(4096, 1000));

struct BenchCase {
  std::string name;
  std::vector<std::string> args;
  Settings settings;
  std::string out;
  std::string err;
};

void PrintTo(const BenchCase& c, std::ostream* os) {
  *os << c.name;
}

// Benchmarks run under the same supervision as tests: named when they end the process,
// killed after the limit, and counted once.
class SupervisedBenchmark : public ::testing::TestWithParam<BenchCase> {};

TEST_P(SupervisedBenchmark, IsNamedKilledAndCountedOnce) {
  const BenchCase& c = GetParam();
  const SuiteRun run = run_suite_binary(HOSTILE_SUITE_PATH, c.args, c.settings);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, 101);
}

const std::string BENCH_LINE_PREFIX = "test bench::a_passes  ... bench: ";

INSTANTIATE_TEST_SUITE_P(
    Benchmarks, SupervisedBenchmark,
    ::testing::Values(
        BenchCase{
            "crash",
            {"--bench", "--test-threads=1", "bench::b_crashes"},
            {},
            "\nrunning 1 test\ntest bench::b_crashes ... FAILED\n" +
                pretty_failures({{"bench::b_crashes",
                                  "the test process ended by signal 11 (SIGSEGV) while "
                                  "this test ran at selftests/faults/hostile_suite.cpp:135:4"}}) +
                summary("FAILED", 0, 1, 0, HOSTILE_TESTS - 1),
            "error: the test process ended by signal 11 (SIGSEGV)\n"},
        BenchCase{"hang",
                  {"--bench", "--test-threads=1", "bench::c_hangs"},
                  {{"TESTRUN_KILL_AFTER", "1"}},
                  "\nrunning 1 test\ntest bench::c_hangs   ... FAILED\n" +
                      pretty_failures({{"bench::c_hangs",
                                        "killed after 1 s: the test ran longer than "
                                        "TESTRUN_KILL_AFTER allows"}}) +
                      summary("FAILED", 0, 1, 0, HOSTILE_TESTS - 1),
                  "error: the test process was killed because test 'bench::c_hangs' ran longer "
                  "than 1 s\n"}),
    [](const ::testing::TestParamInfo<BenchCase>& param_info) { return param_info.param.name; });

// A passing benchmark, then one that crashes: the first is reported once, with its
// figures, the crash is the second's, and the third never ran.
TEST(SupervisedBenchmarks, FinishedBenchmarkIsCountedOnce) {
  const SuiteRun run =
      run_suite_binary(HOSTILE_SUITE_PATH, {"--bench", "--test-threads=2", "bench::"});
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[1], "running 3 tests\n");
  EXPECT_EQ(lines[2].substr(0, BENCH_LINE_PREFIX.size()), BENCH_LINE_PREFIX);
  const std::string rest = run.out.substr(lines[0].size() + lines[1].size() + lines[2].size());
  EXPECT_EQ(rest,
            "test bench::b_crashes ... FAILED\ntest bench::c_hangs   ... ignored, " + NOT_RUN +
                "\n" +
                pretty_failures({{"bench::b_crashes",
                                  "the test process ended by signal 11 (SIGSEGV) while "
                                  "this test ran at selftests/faults/hostile_suite.cpp:135:4"}}) +
                "\ntest result: FAILED. 0 passed; 1 failed; 1 ignored; 1 measured; " +
                std::to_string(HOSTILE_TESTS - 3) + " filtered out; finished in #.##s\n\n");
  EXPECT_EQ(run.status, 101);
}

// A signal sent to the run's whole process group, as a terminal sends Ctrl-C: the report
// is completed, the cause worded one way every time, and the run then ends by that
// signal, as a shell loop expects.
class GroupSignal : public ::testing::TestWithParam<int> {};

TEST_P(GroupSignal, EndsTheRunByTheSameSignal) {
  const int signal_number = GetParam();
  // No core file from SIGQUIT.
  const struct rlimit no_core {};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const std::string name = signal_number == SIGINT   ? "SIGINT"
                           : signal_number == SIGHUP ? "SIGHUP"
                                                     : "SIGQUIT";
  for (int round = 0; round < 3; ++round) {
    const ScratchDir tmp;
    const ScratchDir outputs;
    const std::string out_path = outputs.path() + "/out";
    const std::string err_path = outputs.path() + "/err";
    const Settings settings{{"TMPDIR", tmp.path()}, {"FAULT_SIBLING", SIBLING_NEVER_EXITS}};
    pid_t pid = 0;
    const int error =
        selftest::spawn_to_files(pid, FAULT_SUITE_PATH, {"--test-threads=1", "fault::hang"},
                                 clean_environment(settings), out_path, err_path,
                                 /*own_group=*/true);
    ASSERT_EQ(error, 0);
    selftest::appears_within(tmp.path() + "/sibling.pid", 20s);
    ::kill(-pid, signal_number);
    selftest::ChildResult result;
    selftest::wait_child(pid, result);
    EXPECT_EQ(read_file(err_path), "error: the run was interrupted by " + name + "\n");
    EXPECT_EQ(mask_varying(read_file(out_path)),
              "\nrunning 1 test\ntest fault::hang ... FAILED\n" +
                  pretty_failures({{"fault::hang", "the run was interrupted by " + name +
                                                       " while this test ran"}}) +
                  summary("FAILED", 0, 1, 0, 17));
    EXPECT_EQ(result.term_signal, signal_number);
    // Only the sibling's pid file stays. A home goes with the run's end; the wait only
    // bounds a slow machine.
    std::vector<std::string> entries;
    for (auto waited = 0ms; waited < 5s; waited += 20ms) {
      entries = tmp.names();
      if (entries.size() <= 1)
        break;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(entries, std::vector<std::string>{"sibling.pid"})
        << "a temporary home was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, GroupSignal, ::testing::Values(SIGINT, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::to_string(param_info.param);
                         });

}  // namespace
}  // namespace e2e
